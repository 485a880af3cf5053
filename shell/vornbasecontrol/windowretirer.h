#pragma once

#include "vornbasecontrol_global.h"

class QWidget;

// Takes away a window whose session has ended, whatever runs in it at the
// moment. Events reach the program inside modal loops (a kick-out while a
// file dialog of the chat is up), so the window may not simply be deleted:
// a dialog of its own may be running exec() with the window's code below it
// on the stack.
//
// The owner tracks a window it may retire, before the window first shows:
// the window then notes the event loop level it shows at. retire() first
// ends every dialog, box and menu the window or one of its own windows has
// open (dialogs are rejected, menus and other windows closed), then hides
// the window. The window is deleted once those loops have unwound: when the
// thread's event loop is back at the level the window was shown at, never
// under a running exec. A box its code opens meanwhile ends as soon as it
// shows. GUI thread only.
namespace WindowRetirer {

// A window never tracked is taken to have no loop of its own running.
VORNBASECONTROL_EXPORT void track(QWidget *window);

VORNBASECONTROL_EXPORT void retire(QWidget *window);

// Ends the dialogs, boxes and menus that belong to window (its own windows
// and theirs, at any depth), without hiding or deleting the window itself.
VORNBASECONTROL_EXPORT void endOwnLoops(QWidget *window);

// Windows retired and not yet deleted.
VORNBASECONTROL_EXPORT int pendingCount();

// Whether widget is, or belongs to, a window retired and not yet deleted.
VORNBASECONTROL_EXPORT bool isRetired(const QWidget *widget);

} // namespace WindowRetirer
