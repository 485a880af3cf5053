#pragma once

#include "vornbasecontrol_global.h"

class QCoreApplication;

namespace ButtonKeys {

// From now on, in every window of the application but a dialog, Return and
// Enter press the button that has the keys as Space does (its menu opens, a
// check button toggles, the press shows while the key is down, the click
// comes as the key comes up). An input keeps Return for itself: the keys
// reach a button only when it has them. A dialog keeps its own rule (the
// focused push button, else its default one). A program installs it once,
// where it starts, so that no window of it is left out; it lasts as long as
// the application object. GUI thread.
VORNBASECONTROL_EXPORT void returnPressesButtons(QCoreApplication *app);

} // namespace ButtonKeys
