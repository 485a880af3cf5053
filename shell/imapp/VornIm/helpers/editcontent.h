#pragma once

// Walks what the user composed in a rich-text input, for the editors that
// turn it into messages.

#include "vornim_global.h"

#include <QString>

#include <functional>

class QTextDocument;

namespace Imx {

// Runs of equal formatting are visited block by block, in document order:
// onText gets the text of a text run, onPicture the image name of a picture.
// The same picture placed twice in a row forms one run of two characters;
// onPicture is called once for each of them, so no picture is lost.
VORNIM_EXPORT void walkEditContent(const QTextDocument *document,
                                   const std::function<void(const QString &text)> &onText,
                                   const std::function<void(const QString &imageName)> &onPicture);

} // namespace Imx
