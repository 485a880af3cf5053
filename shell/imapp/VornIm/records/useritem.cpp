/*
 * Compares two conversation rows key by key; a full tie gives false both ways, as std::sort
 * requires.
 */
#include "records/useritem.h"

namespace Imx {

bool conversationOrderLess(const UserItem &a, const UserItem &b)
{
    if (a.topFlag != b.topFlag)
        return a.topFlag;
    // Compared as a plain number, 0xFFFFFFFF would rank as the newest time.
    constexpr quint32 kNoTime = 0xFFFFFFFFu;
    const bool aKnown = a.msgTime != kNoTime;
    const bool bKnown = b.msgTime != kNoTime;
    if (aKnown != bKnown)
        return aKnown;
    return a.msgTime > b.msgTime;
}

} // namespace Imx
