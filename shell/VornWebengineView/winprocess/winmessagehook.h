#pragma once

#include "vornwebengineview_global.h"

// Forwards mouse-wheel messages to the window under the pointer, which may be
// the other process's embedded window. Under X11 the server already delivers
// the wheel to the window under the pointer, embedded foreign windows
// included, so this installs nothing there.
class VORNWEBENGINEVIEW_EXPORT WinMessageHook
{
public:
    WinMessageHook();
    ~WinMessageHook();

    WinMessageHook(const WinMessageHook &) = delete;
    WinMessageHook &operator=(const WinMessageHook &) = delete;
};
