#pragma once

// One row of a conversation list. A conversation is the pair (uid, role):
// role 1 marks the diagnosis conversation with the same peer.

#include "vornim_global.h"

#include <QString>
#include <QtGlobal>

namespace Imx {

struct UserItem
{
    qint32 unreadCount = 0;
    QString headIcon;
    QString displayName;
    QString lastMsg;
    quint64 uid = ~quint64(0);
    quint32 msgTime = 0xFFFFFFFFu;
    qint32 msgDirection = 0x7FFFFFFF;
    bool topFlag = false;
    quint32 role = 0;
    qint32 valid = -1;
};

// The one order of every conversation list: pinned rows first, then newest
// first, rows without a time (0xFFFFFFFF) after every row with one.
// A strict weak ordering, usable with std::sort and friends.
VORNIM_EXPORT bool conversationOrderLess(const UserItem &a, const UserItem &b);

} // namespace Imx
