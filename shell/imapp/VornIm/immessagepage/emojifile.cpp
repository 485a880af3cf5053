/*
 * Turns an emoji into its hexadecimal file name and looks that file up on disk.
 */
#include "immessagepage/emojifile.h"

#include <QDir>
#include <QFileInfo>

namespace Imx {

QString emojiKey(const QString &emoji)
{
    return QString::fromLatin1(emoji.toUtf8().toHex().toUpper());
}

QString emojiFilePath(const QString &folder, const QString &emoji)
{
    if (folder.isEmpty() || emoji.isEmpty())
        return QString();
    const QString key = emojiKey(emoji);
    const QDir dir(folder);
    // Upper case is tried first, so F09F9880.png wins over f09f9880.png where file names are
    // case-sensitive.
    for (const QString &name : {key, key.toLower()}) {
        const QString path = dir.filePath(name + QStringLiteral(".png"));
        if (QFileInfo(path).isFile())
            return path;
    }
    return QString();
}

} // namespace Imx
