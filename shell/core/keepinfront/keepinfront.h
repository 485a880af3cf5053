#pragma once

#include "vorncore_global.h"

class QWidget;

// Keeps a free-standing box in front of the program's windows that open
// after it (the log-in, then the main window) until the user closes it: a
// box shown during the start is not left hidden behind them. While a modal
// dialog is up (the log-in dialog) the box is modal too and above it, so it
// can still be read, clicked and closed with Escape; the dialog is usable
// again once the box is closed. The watch ends with the box. GUI thread only.
VORNCORE_EXPORT void keepInFront(QWidget *box);
