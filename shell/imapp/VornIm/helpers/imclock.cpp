/*
 * Gives the system time in whole seconds until a test pins a value, which then stands still until
 * cleared.
 */
#include "helpers/imclock.h"

#include <QDateTime>

namespace Imx {

namespace {

bool s_pinned = false;
qint64 s_pinnedSecs = 0;

} // namespace

qint64 ImClock::now()
{
    return s_pinned ? s_pinnedSecs : QDateTime::currentSecsSinceEpoch();
}

void ImClock::setForTest(qint64 secs)
{
    s_pinned = true;
    s_pinnedSecs = secs;
}

void ImClock::clearForTest()
{
    s_pinned = false;
}

} // namespace Imx
