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

// The emoji picker is its own widget; the tool row asks this factory for one.
// Without a factory the emoji button opens nothing. GUI thread only.
VORNIM_EXPORT void setEmojiPickerFactory(EmojiPickerFactory factory);
VORNIM_EXPORT QWidget *createEmojiPicker(EmojiPickedCallback onPicked);

} // namespace Imx
