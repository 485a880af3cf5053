#pragma once

#include "vornim_global.h"
#include "vornobject.h"

#include <QSet>
#include <QSize>
#include <QTextEdit>

#include <functional>

namespace Imx {

// The message input: text, emoji pictures and picture files. Every picture is
// a text image whose name is the path of its local file, which the sender
// reads back when it turns the document into messages.
class VORNIM_EXPORT TextEdit : public QTextEdit, public VornObject
{
    Q_OBJECT

public:
    // Pasted or dropped pictures larger than this on either side are scaled
    // down to fit before they are saved and sent.
    static constexpr int kMaxPictureSide = 1920;
    // The longest text one chat message may carry, line breaks included.
    static constexpr int kMessageTextLimit = 2000;

    explicit TextEdit(QWidget *parent = nullptr, QString name = QString());

    // Text pasted or dropped that would make the input's text reach `limit`
    // characters (each paragraph counted with its line break; an emoji
    // counted as the text it is sent as, other pictures as nothing) is
    // refused with the failure box. 0, the default, sets no limit.
    void setTextLimit(int limit) { m_textLimit = limit; }
    int textLimit() const { return m_textLimit; }
    // The text a picture of the input is sent as (an emoji's character),
    // empty for a picture sent as a picture. The owner that composes the
    // messages knows which pictures are emoji.
    using PictureText = std::function<QString(const QString &imageName)>;
    void setPictureText(PictureText pictureText) { m_pictureText = std::move(pictureText); }

    // Pictures this input wrote for a paste (or a too large drop). The
    // caller that sends one takes it over: true when `path` was one.
    bool releaseTempPicture(const QString &path);
    // Takes a picture file back that an earlier releaseTempPicture handed
    // out (a draft put back into the input).
    void adoptTempPicture(const QString &path) { m_tempPictures.insert(path); }
    // Deletes the files of pasted pictures not taken over, for an input
    // whose content is gone. The owner of the input decides when: nothing
    // is removed by the input itself.
    void removeTempPictures();
    const QSet<QString> &tempPictures() const { return m_tempPictures; }

    void insertImageFile(const QString &path);
    void insertEmojiImage(const QString &path, const QSize &size);
    void insertTextAtCursor(const QString &text);

protected:
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    bool acceptsText(const QString &text);
    // Saves `image` as a new picture of the chat folder; empty on failure.
    QString saveTempPicture(const QImage &image);

    int m_textLimit = 0;
    PictureText m_pictureText;
    QSet<QString> m_tempPictures;
};

} // namespace Imx
