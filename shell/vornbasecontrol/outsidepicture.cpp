#include "outsidepicture.h"

#include <QColor>
#include <QFont>
#include <QImageReader>
#include <QPainter>

namespace OutsidePicture {

Picture read(const QString &path, const QSize &bound)
{
    Picture picture;
    if (path.isEmpty())
        return picture;
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    if (!reader.canRead())
        return picture;
    // A decoder that cannot tell the size first would have to decode the
    // whole picture to find it out.
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return picture;
    picture.fullSize = size;
    const qint64 pixels = qint64(size.width()) * size.height();
    // Qt's PNG reader also takes a scaled size, but decodes the whole picture
    // first; only the JPEG decoder reads fewer pixels.
    const QByteArray format = reader.format();
    const bool scalesWhileDecoding = format == "jpeg" || format == "jpg";
    if (pixels > kMaxPixels || (!scalesWhileDecoding && pixels > kMaxWholeDecodePixels)) {
        picture.outcome = Outcome::TooLarge;
        return picture;
    }
    if (bound.isValid() && !bound.isEmpty() && (size.width() > bound.width() || size.height() > bound.height())) {
        QSize target = size.scaled(bound, Qt::KeepAspectRatio);
        target = target.expandedTo(QSize(1, 1));
        reader.setScaledSize(target);
    }
    picture.image = reader.read();
    picture.outcome = picture.image.isNull() ? Outcome::Unreadable : Outcome::Read;
    return picture;
}

QImage readImage(const QString &path, const QSize &bound)
{
    return read(path, bound).image;
}

QString tooLargeText()
{
    return QStringLiteral("图片过大，无法显示");
}

QImage tooLargePlaceholder(const QSize &size)
{
    QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(QStringLiteral("#EEEEEE")));
    QPainter painter(&image);
    painter.setPen(QColor(QStringLiteral("#888888")));
    QFont font = painter.font();
    font.setPixelSize(12);
    painter.setFont(font);
    painter.drawText(image.rect(), Qt::AlignCenter | Qt::TextWordWrap, tooLargeText());
    return image;
}

} // namespace OutsidePicture
