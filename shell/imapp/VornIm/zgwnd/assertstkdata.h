#pragma once

#include <QString>
#include <QtGlobal>

// One stock-diagnosis request as the adviser's request lists show it.
struct AssertStkData
{
    QString text;          // one-line summary, the item's title
    uint time = 0;         // request time, seconds since 1970
    int pending = 0;       // 1 for a request that can still be answered
    bool expanded = false; // the item opens with its body shown
    qint64 reserved = 0;   // carried for the diagnosis page, which leaves it zero
    qint64 msgId = 0;      // server id of the request message; names the item
};
