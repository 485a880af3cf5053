#pragma once

// The character an emoji picture stands for. Emoji pictures are named by the
// hexadecimal of the emoji's UTF-8 bytes ("F09F9880" for U+1F600), so the
// character is those bytes read back as UTF-8, whatever their count: emoji of
// one to four bytes all turn into their text. Shared by every page that turns
// an input document into message text.

#include "vornim_global.h"

#include <QString>

namespace Imx {

// The text of the emoji whose code (hexadecimal UTF-8 bytes, either case) is
// `code`; empty when the code is not an even run of hexadecimal digits or
// its bytes are not valid UTF-8.
VORNIM_EXPORT QString emojiTextFromCode(const QString &code);

} // namespace Imx
