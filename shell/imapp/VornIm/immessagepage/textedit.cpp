#include "textedit.h"

#include "helpers/imhelpers.h"
#include "vornuserdatamgr.h"

#include <QDebug>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextImageFormat>
#include <QUrl>

namespace Imx {

namespace {

// Only a file that reads as a picture may join the message: anything else
// would be uploaded as a picture by the sender.
QImage readPicture(const QString &path)
{
    if (path.isEmpty())
        return QImage();
    QImageReader reader(path);
    if (!reader.canRead())
        return QImage();
    return reader.read();
}

} // namespace

TextEdit::TextEdit(QWidget *parent, QString name)
    : QTextEdit(parent)
    , VornObject(name)
{
}

void TextEdit::insertImageFile(const QString &path)
{
    QImage image(path);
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
            const QString path = url.toLocalFile();
            QImage image = readPicture(path);
            if (image.isNull())
                continue;
            scaleImageToThumbnail(image);
            textCursor().insertImage(image, path);
        }
    } else if (source->hasText()) {
        insertPlainText(source->text());
    }

    const QVariant imageData = source->imageData();
    if (imageData.isNull())
        return;
    qDebug() << "TextEdit: has image";
    QImage image = qvariant_cast<QImage>(imageData);
    if (image.isNull())
        return;
    const QString folder = VornUserDataMgr::getInstance()->getImSrcSourceDir(true);
    QDir().mkpath(folder);
    const QString fileName =
        QDir(folder).filePath(QString::number(createCliMsgId()) + QStringLiteral(".png"));
    if (!image.save(fileName))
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
