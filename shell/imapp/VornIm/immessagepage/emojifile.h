#pragma once

// Where the picture of one emoji lives: the emoji's UTF-8 bytes written as
// hexadecimal, plus ".png", inside the emoji folder. The picker and the
// message display share this so both find the same file.

#include "vornim_global.h"

#include <QString>

namespace Imx {

// Upper-case hexadecimal of the UTF-8 bytes of `emoji` ("😀" -> "F09F9880").
VORNIM_EXPORT QString emojiKey(const QString &emoji);

// The picture file of `emoji` in `folder`, or an empty text when the folder
// holds none. Both spellings of the hexadecimal name are accepted.
VORNIM_EXPORT QString emojiFilePath(const QString &folder, const QString &emoji);

} // namespace Imx
