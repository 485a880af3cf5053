#pragma once

#include <QtGlobal>

// Our own description of the window-system message record that arrives with
// the event type "windows_generic_MSG"; only the fields read here.
struct NativeWindowMessage
{
    static constexpr quint32 kNcActivate = 134;

    quintptr hwnd = 0;
    quint32 message = 0;
    quintptr wParam = 0;
    qintptr lParam = 0;
};
