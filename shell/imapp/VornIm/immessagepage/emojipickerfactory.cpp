#include "emojipickerfactory.h"

namespace Imx {

namespace {
EmojiPickerFactory &current()
{
    static EmojiPickerFactory factory;
    return factory;
}
} // namespace

void setEmojiPickerFactory(EmojiPickerFactory factory)
{
    current() = std::move(factory);
}

QWidget *createEmojiPicker(EmojiPickedCallback onPicked)
{
    const EmojiPickerFactory &factory = current();
    return factory ? factory(std::move(onPicked)) : nullptr;
}

} // namespace Imx
