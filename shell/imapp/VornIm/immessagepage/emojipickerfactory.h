#pragma once

#include "vornim_global.h"

#include <QString>

#include <functional>

class QWidget;

namespace Imx {

// Called with the picture file and the code of the emoji the user picked.
using EmojiPickedCallback = std::function<void(const QString &filename, const QString &code)>;
// Makes the emoji picker that the tool row shows in its menu.
using EmojiPickerFactory = std::function<QWidget *(EmojiPickedCallback onPicked)>;

// The tool row asks this factory for its emoji picker; without one set it
// makes the program's emoji picker. A factory that returns null leaves the
// emoji button without a menu. GUI thread only.
VORNIM_EXPORT void setEmojiPickerFactory(EmojiPickerFactory factory);
VORNIM_EXPORT QWidget *createEmojiPicker(EmojiPickedCallback onPicked);

} // namespace Imx
