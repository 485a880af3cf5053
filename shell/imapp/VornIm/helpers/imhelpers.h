#pragma once

// Free functions shared by the chat pages, models and windows. GUI thread
// only: the message-id counter and the result-code table are not guarded.

#include "vornim_global.h"
#include "immsgmanager/imrecords.h"
#include "immsgmanager/messagedef.h"
#include "msgbody/msgbodycodec.h"
#include "records/innercustomer.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QVector>

#include <functional>

class QWidget;

// Gives `window` the size `size` and puts it centred over `owner`, inside the
// available area of the owner's screen (moved and shrunk as needed).
VORNIM_EXPORT void placeCentredOver(QWidget *window, const QWidget *owner, const QSize &size);

VORNIM_EXPORT QString saveThumbnailImage(const QString &imagePath);

// Writes the picture to path in the given format (the name's suffix when
// none) through the program's whole saves: the file is there complete, or
// not at all (a full or read-only disk, no writer for the format), so that
// a cut picture is never sent. *reason, when given, says why not.
VORNIM_EXPORT bool savePictureWhole(const QImage &image, const QString &path, const char *format = nullptr,
                                    QString *reason = nullptr);
VORNIM_EXPORT void scaleImageToThumbnail(QImage &image);
// The picture at path read as a thumbnail: decoded at most the thumbnail's
// longer side a side, then scaled as scaleImageToThumbnail does. Null when
// the file holds no picture; *tooLarge says a picture above the pixel limits.
VORNIM_EXPORT QImage readThumbnailPicture(const QString &path, bool *tooLarge = nullptr);
// The bound readThumbnailPicture decodes within.
VORNIM_EXPORT QSize thumbnailReadBound();
VORNIM_EXPORT Imx::InnerCustomer toInnerCustomer(const Customer &customer);
VORNIM_EXPORT Customer toCustomer(const Imx::InnerCustomer &inner);
VORNIM_EXPORT int normalizeMsgType(int type);
VORNIM_EXPORT QString formatMsgTime(unsigned int time);
VORNIM_EXPORT QString shortStockCode(const QString &code);
// A new client message id, above every id this run gave and every id a
// failed message keeps in the chat history. GUI thread only (the last id
// is a plain static, and the history answers on the GUI thread); one seek
// in an index of the history, the same at any history size.
VORNIM_EXPORT quint64 createCliMsgId();
VORNIM_EXPORT QString getRetCodeText(int code, const QString &fallback);
VORNIM_EXPORT int getFileReqType(int msgType, bool upload);
VORNIM_EXPORT QString formatAmountText(double value, int precision);

// The name a conversation row shows: the contact's role text before the
// name, except in the diagnosis conversation (kind 1). Reads the chat cache.
VORNIM_EXPORT QString makeConversationDisplayName(quint64 uid, unsigned int kind, const QString &name);

// The last-message line of a conversation row for `record`, the newest
// message of the conversation with `peerUid`. A record of a kind that has no
// preview gives `previous` back. Reads the chat cache (own uid, read marks).
VORNIM_EXPORT QString makeLastMsgPreview(const MsgData &record, quint64 peerUid, const QString &previous = QString());

namespace Imx {

// The local picture a message from the network names, as the real path of
// a plain file inside the chat's own folder; empty for anything else (a
// file elsewhere, a FIFO, a device, a link out of the folder). `folder`
// keeps the chat folder's path between calls: null the first time.
VORNIM_EXPORT QString recordPicturePath(const QString &path, QString &folder);
VORNIM_EXPORT QString recordPicturePath(const QString &path);

// What converting server records needs to know about the signed-in user.
struct MessageOwner
{
    quint64 selfUid = ~quint64(0);
    // Local head-image path of a uid for a head-icon kind.
    std::function<QString(qint64 uid, unsigned int kind)> headIcon;
};

// Turns server records into display messages, in their order, for the
// conversation with `peerUid`.
VORNIM_EXPORT QList<MessageDef::Message> convertToMessageList(const QVector<MsgData> &records, quint64 peerUid,
                                                              unsigned int headKind, const MessageOwner &owner);

// The same for the signed-in user as the chat cache knows it: own uid and
// head images come from ImInnerDataMgr.
VORNIM_EXPORT QList<MessageDef::Message> convertToMessageList(const QVector<MsgData> &records, quint64 peerUid,
                                                              unsigned int headKind);

} // namespace Imx
