/*
 * Gives the hook a defaulted constructor and destructor that do nothing.
 */
#include "winprocess/winmessagehook.h"

WinMessageHook::WinMessageHook() = default;

WinMessageHook::~WinMessageHook() = default;
