#pragma once

#include "vornbasecontrol_global.h"

class QWidget;

namespace ButtonKeys {

// In the window, Return and Enter press the button that has the keys as
// Space does (its menu opens, a check button toggles, the press shows while
// the key is down). An input keeps Return for itself: the keys reach a
// button only when it has them. Lasts as long as the window. GUI thread.
VORNBASECONTROL_EXPORT void returnPressesButtons(QWidget *window);

} // namespace ButtonKeys
