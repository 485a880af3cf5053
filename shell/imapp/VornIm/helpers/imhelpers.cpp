#include "helpers/imhelpers.h"

#include "immsgmanager/immsghistory.h"
#include "outsidepicture.h"
#include "privatefiles.h"
#include "publicfuncs/publicfuncs.h"
#include "vornuserdatamgr.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QMap>
#include <QSaveFile>
#include <QScreen>
#include <QThread>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr int kThumbLongSide = 320;
constexpr int kThumbShortSide = 240;
constexpr qsizetype kThumbMaxBytes = 30 * 1024;
constexpr int kImageType = 13;

// One counter for the process: message ids and thumbnail names taken in the
// same millisecond still differ.
qint32 s_counter = 0;

qint64 nextStamp()
{
    if (s_counter == std::numeric_limits<qint32>::max())
        s_counter = 0;
    const qint64 stamp = QDateTime::currentMSecsSinceEpoch() + s_counter;
    ++s_counter;
    return stamp;
}

const QMap<int, QString> &retCodeTable()
{
    static const QMap<int, QString> table = {
        {-1, QStringLiteral("失败")},
        {-2, QStringLiteral("未定义的CMD号")},
        {-3, QStringLiteral("无效参数")},
        {-4, QStringLiteral("请求包体解析失败")},
        {-5, QStringLiteral(" 无效的操作权限")},
        {-10, QStringLiteral("mgo 更新失败")},
        {-11, QStringLiteral("mgo 插入失败")},
        {-12, QStringLiteral("mgo 查询失败")},
        {-13, QStringLiteral("mysql 更新失败")},
        {-14, QStringLiteral("mysql 插入失败")},
        {-15, QStringLiteral("mysql 查询失败")},
        {-16, QStringLiteral("mysql 删除失败")},
        {-17, QStringLiteral("mysql 连接失败")},
        {-100, QStringLiteral("climsgid错误,climsgid不能为空")},
        {-101, QStringLiteral("climsgid错误,climsgid不能重复")},
        {-102, QStringLiteral("clismgid错误,climsgid不能为0")},
        {-103, QStringLiteral("反序列化消息失败")},
        {-104, QStringLiteral("消息的 svrmsgid 错误")},
        {-105, QStringLiteral("因为超时,编辑消息失败(3分钟之内的消息允许编辑)")},
        {-106, QStringLiteral("获取用户数据失败")},
        {-200, QStringLiteral("自定义标签数量已达到20上限。")},
        {-201, QStringLiteral("员工剩余可定义标签数量不够本次批量标签新建")},
        {-202, QStringLiteral("--服务错误")},
        {-203, QStringLiteral("--服务错误")},
        {-204, QStringLiteral("--服务错误")},
        {-205, QStringLiteral("员工-客户不存在服务关系")},
        {-206, QStringLiteral("标签不属于员工")},
    };
    return table;
}

int displayStatus(int status)
{
    switch (status) {
    case 0:
    case 1:
    case 2:
    case 3:
        return status;
    case 1000:
        return 4;
    case 1001:
        return 5;
    default:
        return 0;
    }
}

} // namespace

QString saveThumbnailImage(const QString &imagePath)
{
    const int slash = imagePath.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return imagePath;
    const QImage image = readThumbnailPicture(imagePath);
    if (image.isNull())
        return imagePath;
    const QString thumbPath = VornUserDataMgr::getInstance()->getImSrcSourceDir(true) + QString::number(nextStamp())
        + imagePath.mid(slash + 1);
    // A copy that could not be written must not replace a readable original.
    QString reason;
    if (!savePictureWhole(image, thumbPath, nullptr, &reason)) {
        qWarning().noquote() << "a thumbnail could not be kept (" + reason + "): the picture is sent as it is";
        return imagePath;
    }
    return thumbPath;
}

bool savePictureWhole(const QImage &image, const QString &path, const char *format, QString *reason)
{
    // A QSaveFile is no QFile: the writer cannot take the format from its name.
    const QByteArray kind = format ? QByteArray(format) : QFileInfo(path).suffix().toLower().toLatin1();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (reason)
            *reason = file.errorString();
        return false;
    }
    QImageWriter writer(&file, kind);
    if (!writer.write(image)) {
        const QString why = writer.errorString();
        file.cancelWriting();
        file.commit(); // ends the cancelled write: the temporary goes
        if (reason)
            *reason = why;
        return false;
    }
    return PrivateFiles::commitWhole(file, reason);
}

QSize thumbnailReadBound()
{
    return QSize(kThumbLongSide, kThumbLongSide);
}

QImage readThumbnailPicture(const QString &path, bool *tooLarge)
{
    const OutsidePicture::Picture picture = OutsidePicture::read(path, thumbnailReadBound());
    if (tooLarge)
        *tooLarge = picture.outcome == OutsidePicture::Outcome::TooLarge;
    QImage image = picture.image;
    if (!image.isNull())
        scaleImageToThumbnail(image);
    return image;
}

void scaleImageToThumbnail(QImage &image)
{
    const int w = image.width();
    const int h = image.height();
    const qsizetype bytes = qsizetype(image.bytesPerLine()) * h;
    const bool fits = (w < kThumbLongSide && h < kThumbShortSide) || (w < kThumbShortSide && h < kThumbLongSide);
    if (fits && bytes < kThumbMaxBytes)
        return;
    QSize box;
    if (w > h)
        box = QSize(qMin(w, kThumbLongSide), qMin(h, kThumbShortSide));
    else if (w < h)
        box = QSize(qMin(w, kThumbShortSide), qMin(h, kThumbLongSide));
    else // a thumbnail is never larger than its picture
        box = QSize(qMin(w, kThumbShortSide), qMin(h, kThumbShortSide));
    if (box == image.size())
        return;
    image = image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

Imx::InnerCustomer toInnerCustomer(const Customer &customer)
{
    Imx::InnerCustomer inner;
    inner.customer = customer;
    return inner;
}

Customer toCustomer(const Imx::InnerCustomer &inner)
{
    return inner.customer;
}

int normalizeMsgType(int type)
{
    if ((type >= 11 && type <= 15) || type == 1)
        return type;
    return 0;
}

QString formatMsgTime(unsigned int time)
{
    if (time == std::numeric_limits<unsigned int>::max())
        return QString();
    const QDateTime when = QDateTime::fromSecsSinceEpoch(qint64(time), Qt::LocalTime);
    const QDate today = QDate::currentDate();
    if (when.date() == today)
        return when.toString(QStringLiteral("hh:mm"));
    if (when.date() == today.addDays(-1))
        return QStringLiteral("昨天");
    return when.toString(QStringLiteral("MM-dd"));
}

QString shortStockCode(const QString &code)
{
    if (code.size() < 6)
        return QStringLiteral("--");
    return code.right(6).toUpper();
}

quint64 createCliMsgId()
{
    // Ids only grow: from the clock, above every id this run gave, and above
    // those the history keeps from an earlier run (a failed message keeps
    // its id there, and a resend finds its row by it). A clock set back or
    // a quick restart after a burst cannot bring an id back.
    // GUI thread only, so unguarded: every caller draws or sends a message.
    Q_ASSERT(!QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread());
    static qint64 s_lastId = 0;
    const qint64 kept = IMMsgHistory::instance()->largestKeptClientId();
    s_lastId = std::max({QDateTime::currentMSecsSinceEpoch(), s_lastId + 1, kept + 1});
    return quint64(s_lastId);
}

QString getRetCodeText(int code, const QString &fallback)
{
    return retCodeTable().value(code, fallback);
}

int getFileReqType(int msgType, bool upload)
{
    switch (msgType) {
    case 12:
    case 14:
        return upload ? 33 : 13;
    case 13:
        return upload ? 32 : 12;
    case 15:
        return upload ? 31 : 11;
    default:
        return -1;
    }
}

QString formatAmountText(double value, int precision)
{
    if (value == std::numeric_limits<double>::max())
        return QStringLiteral("--");
    const double a = std::fabs(value);
    QString unit;
    double shown = value;
    if (a >= 1e12) {
        shown = value / 1e12;
        unit = QStringLiteral("万亿");
    } else if (a >= 1e8) {
        shown = value / 1e8;
        unit = QStringLiteral("亿");
    } else if (a >= 10000) {
        shown = value / 10000;
        unit = QStringLiteral("万");
    }
    return QString::number(shown, 'f', precision) + unit;
}

namespace Imx {

// The downloads land in the chat's own folder, and this client keeps the
// copies of the pictures it sent there. The path in a message body comes
// from the server, for the user's own messages too: it may name any file of
// this machine, or a FIFO or a device that would block the GUI thread on
// reading.
QString recordPicturePath(const QString &path, QString &folder)
{
    if (path.isEmpty())
        return QString();
    if (folder.isNull())
        folder = VornUserDataMgr::getInstance()->getImSrcSourceDir(false);
    const QString real = PrivateFiles::resolvedInside(folder, path);
    return QFileInfo(real).isFile() ? real : QString();
}

QString recordPicturePath(const QString &path)
{
    QString folder;
    return recordPicturePath(path, folder);
}

QList<MessageDef::Message> convertToMessageList(const QVector<MsgData> &records, quint64 peerUid,
                                                unsigned int headKind, const MessageOwner &owner)
{
    QList<MessageDef::Message> messages;
    messages.reserve(records.size());
    // Two heads at most: the own one and the peer's. Looking each up once
    // keeps long histories cheap.
    QString ownHead;
    QString peerHead;
    bool ownHeadKnown = false;
    bool peerHeadKnown = false;
    const auto headIcon = [&owner](quint64 uid, unsigned int kind) {
        return owner.headIcon ? owner.headIcon(qint64(uid), kind) : QString();
    };
    // Copying one fresh message shares its default texts instead of
    // allocating them again for every record.
    const MessageDef::Message blank;
    QString pictureFolder;
    for (const MsgData &record : records) {
        messages.append(blank);
        MessageDef::Message &message = messages.last();
        message.svrTypeFlag = (record.svr_msg_type != imnotset::kInt && record.svr_msg_type != 0) ? 1 : 0;
        if (record.fromuid == owner.selfUid) {
            message.incoming = 0;
            message.fromId = qint64(owner.selfUid);
            message.toId = qint64(peerUid);
            if (!ownHeadKnown) {
                ownHead = headIcon(owner.selfUid, 0xFFFFFFFFu);
                ownHeadKnown = true;
            }
            message.headImg = ownHead;
        } else {
            message.incoming = 1;
            message.fromId = qint64(peerUid);
            message.toId = qint64(owner.selfUid);
            if (!peerHeadKnown) {
                peerHead = headIcon(peerUid, headKind);
                peerHeadKnown = true;
            }
            message.headImg = peerHead;
        }
        message.dataType = normalizeMsgType(record.cli_msg_type);
        message.msgtime = record.msgtime;
        message.svrmsgid = record.svrmsgid;
        message.status = displayStatus(record.status);
        decodeMsgBody(message.content, record.msg, message.dataType);
        if (message.dataType == kImageType)
            message.content.image.localUrl = recordPicturePath(message.content.image.localUrl, pictureFolder);
    }
    return messages;
}

} // namespace Imx

void placeCentredOver(QWidget *window, const QWidget *owner, const QSize &size)
{
    if (!window || !owner)
        return;
    const QRect over = owner->frameGeometry();
    const QScreen *screen = owner->screen();
    const QRect placed = publicfuncs::centredOver(over, screen ? screen->availableGeometry() : over, size);
    window->resize(placed.size());
    window->move(placed.topLeft());
}
