#pragma once

// The chat component's wall clock, so that tests can pin the time that goes
// into conversation rows. GUI thread only.

#include "vornim_global.h"

#include <QtGlobal>

namespace Imx {

class VORNIM_EXPORT ImClock
{
public:
    // Seconds since 1970 (UTC).
    static qint64 now();

    // Pins now() to `secs` until clearForTest().
    static void setForTest(qint64 secs);
    static void clearForTest();
};

} // namespace Imx
