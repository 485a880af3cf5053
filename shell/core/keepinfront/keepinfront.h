#pragma once

#include "vorncore_global.h"

class QWidget;

// Keeps a free-standing box in front of the program's windows that open
// after it (the log-in, then the main window) until the user closes it: a
// box shown during the start is not left hidden behind them. The watch ends
// with the box. GUI thread only.
VORNCORE_EXPORT void keepInFront(QWidget *box);
