/*
 * Keeps one replaceable picker factory for the process and falls back to IMEmojiWnd while it is
 * empty.
 */
#include "emojipickerfactory.h"

#include "emoji/imemojiwnd.h"

namespace Imx {

namespace {
EmojiPickerFactory &current()
{
    // Built on the first call, so it doesn't depend on static initialisation order.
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
    if (factory)
        return factory(std::move(onPicked));
    return new IMEmojiWnd(std::move(onPicked));
}

} // namespace Imx
