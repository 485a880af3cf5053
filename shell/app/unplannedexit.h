#pragma once

#include <functional>

// An end of the process through exit() while the program runs: Qt's X11
// handling calls exit(1) when the display goes away (a desktop session
// ending, a remote display dropping), and any library may call exit().
// The program's objects, the application object and its threads are then
// all still there, and the destructors of static objects would run beside
// them and against a half-torn-down Qt.
//
// While armed, such an exit first runs the save function (when exit() was
// called on the thread that armed it: the one that may touch the program's
// objects), then flushes the C streams and ends the process at once with
// the status given to exit(). A return from main() (the normal end) comes
// after disarm() and runs as usual.
//
// GUI thread: arm, disarm.
namespace UnplannedExit {

using SaveFunction = std::function<void()>;

// May be called again: the last call's handler runs before the exit work
// of everything set up before it.
void arm(SaveFunction save);
void disarm();
bool isArmed();

} // namespace UnplannedExit
