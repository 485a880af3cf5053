/*
 * Splits a rich-text document into text and picture callbacks by going through the format ranges
 * of each block. A null document triggers neither callback, and the break between two blocks is
 * not reported.
 */
#include "helpers/editcontent.h"

#include <QDebug>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFormat>

namespace Imx {

void walkEditContent(const QTextDocument *document, const std::function<void(const QString &)> &onText,
                     const std::function<void(const QString &)> &onPicture)
{
    if (!document)
        return;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (const QTextLayout::FormatRange &range : block.textFormats()) {
            qDebug() << "range" << range.start << range.length;
            const QTextFormat &format = range.format;
            if (!format.isCharFormat())
                continue;
            // Leaving the loop pass here keeps the picture's placeholder character out of onText.
            if (format.objectType() == QTextFormat::ImageObject) {
                const QString name = format.property(QTextFormat::ImageName).toString();
                for (int i = 0; i < range.length; ++i)
                    onPicture(name);
                continue;
            }
            // The range start counts from the block's beginning, so it indexes block.text()
            // directly.
            onText(block.text().mid(range.start, range.length));
        }
    }
}

} // namespace Imx
