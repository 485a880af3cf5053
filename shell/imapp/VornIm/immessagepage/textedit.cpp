#include "textedit.h"

#include "helpers/editcontent.h"
#include "helpers/failurebox.h"
#include "helpers/imhelpers.h"
#include "outsidepicture.h"
#include "privatefiles.h"
#include "vornuserdatamgr.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextImageFormat>
#include <QUrl>

namespace Imx {

namespace {

// Only a file that reads as a picture may join the message: anything else
// would be uploaded as a picture by the sender. A picture larger than the
// maximum is decoded at the reduced size (`scaled` tells).
QImage readPicture(const QString &path, bool *scaled)
{
    const OutsidePicture::Picture picture =
        OutsidePicture::read(path, QSize(TextEdit::kMaxPictureSide, TextEdit::kMaxPictureSide));
    *scaled = !picture.image.isNull() && picture.image.size() != picture.fullSize;
    return picture.image;
}

} // namespace

TextEdit::TextEdit(QWidget *parent, QString name)
    : QTextEdit(parent)
    , VornObject(name)
{
    // Tab walks the window's controls, as in every other field: a message
    // has no use for a tab character, and Ctrl+Tab types none either.
    setTabChangesFocus(true);
}

bool TextEdit::releaseTempPicture(const QString &path)
{
    return m_tempPictures.remove(path);
}

void TextEdit::removeTempPictures()
{
    for (const QString &path : qAsConst(m_tempPictures))
        QFile::remove(path);
    m_tempPictures.clear();
}

QString TextEdit::saveTempPicture(const QImage &image)
{
    const QString folder = VornUserDataMgr::getInstance()->getImSrcSourceDir(true);
    PrivateFiles::makeFolder(folder);
    const QString fileName = QDir(folder).filePath(QString::number(createCliMsgId()) + QStringLiteral(".png"));
    QString reason;
    if (!savePictureWhole(image, fileName, "PNG", &reason)) {
        qWarning().noquote() << "a pasted picture could not be kept (" + reason + ")";
        return QString();
    }
    m_tempPictures.insert(fileName);
    return fileName;
}

// Nothing that could never be sent gets in: laying out a huge paste alone
// would stall the window for minutes.
bool TextEdit::acceptsText(const QString &text)
{
    if (m_textLimit <= 0)
        return true;
    // Pictures are sent as messages of their own, emoji as their text.
    // Each paragraph holds one break, the last one included, as the
    // composed message does; a CR LF pair is one break.
    qint64 present = document()->blockCount();
    walkEditContent(
        document(), [&present](const QString &piece) { present += piece.size(); },
        [this, &present](const QString &name) {
            if (m_pictureText)
                present += m_pictureText(name).size();
        });
    const QString selected = textCursor().selectedText();
    const qint64 replaced = selected.size() - selected.count(QChar::ObjectReplacementCharacter);
    const qint64 after = present - replaced + text.size() - text.count(QStringLiteral("\r\n"));
    if (after < m_textLimit)
        return true;
    FailureBox::show(this, QStringLiteral("系统提示"),
                     QStringLiteral("发送消息字符超过%1，请重新输入！").arg(m_textLimit));
    return false;
}

void TextEdit::insertImageFile(const QString &path)
{
    QImage image = OutsidePicture::readImage(path, QSize(kMaxPictureSide, kMaxPictureSide));
    scaleImageToThumbnail(image);
    textCursor().insertImage(image, path);
}

void TextEdit::insertEmojiImage(const QString &path, const QSize &size)
{
    QImage image(path);
    if (!image.isNull())
        image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    textCursor().insertImage(image, path);
}

void TextEdit::insertTextAtCursor(const QString &text)
{
    textCursor().insertText(text);
}

bool TextEdit::canInsertFromMimeData(const QMimeData *source) const
{
    qDebug() << "TextEdit offered formats:" << source->formats();
    return true;
}

void TextEdit::insertFromMimeData(const QMimeData *source)
{
    if (source->hasUrls()) {
        const QList<QUrl> urls = source->urls();
        if (!urls.isEmpty())
            qDebug() << "TextEdit first dropped url:" << urls.first().toString();
        for (const QUrl &url : urls) {
            QString path = url.toLocalFile();
            bool scaled = false;
            QImage image = readPicture(path, &scaled);
            if (image.isNull())
                continue;
            // A picture too large to send as it is goes as a reduced copy.
            if (scaled) {
                path = saveTempPicture(image);
                if (path.isEmpty())
                    continue;
            }
            scaleImageToThumbnail(image);
            textCursor().insertImage(image, path);
        }
    } else if (source->hasText()) {
        const QString text = source->text();
        if (acceptsText(text))
            insertPlainText(text);
    }

    const QVariant imageData = source->imageData();
    if (imageData.isNull())
        return;
    qDebug() << "TextEdit: has image";
    QImage image = qvariant_cast<QImage>(imageData);
    if (image.isNull())
        return;
    if (image.width() > kMaxPictureSide || image.height() > kMaxPictureSide)
        image = image.scaled(kMaxPictureSide, kMaxPictureSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    const QString fileName = saveTempPicture(image);
    if (fileName.isEmpty())
        return;
    scaleImageToThumbnail(image);
    textCursor().insertImage(image, fileName);
}

void TextEdit::mouseDoubleClickEvent(QMouseEvent *event)
{
    QTextEdit::mouseDoubleClickEvent(event);
    const QTextCursor cursor = textCursor();
    qDebug() << "TextEdit position in block:" << cursor.positionInBlock() << "position:" << cursor.position()
             << "block position:" << cursor.block().position();
    const QTextImageFormat format = cursor.charFormat().toImageFormat();
    if (format.isValid())
        qDebug() << "Image name" << format.name();
}

} // namespace Imx
