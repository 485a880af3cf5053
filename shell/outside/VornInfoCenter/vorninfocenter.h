#pragma once

#include "vorninfocenter_global.h"

#include <QString>

#include <array>
#include <functional>

// The start report: nineteen texts whose meaning belongs to the information
// center; position n (1-based) is fields[n - 1].
struct BehaviorParam
{
    std::array<QString, 19> fields;
};

struct InfoRet
{
    int code = 0;
    QString message;
};

// Start-up, start report and statistics events. This stand-in keeps what it
// is given in memory and sends nothing anywhere. GUI thread only.
class VORNINFOCENTER_EXPORT VornInfoCenter
{
public:
    using BehaviorCallBack = std::function<void(const InfoRet &)>;

    static void init();
    static void unInit();
    // The callback runs later, on the event loop, unless unInit came first.
    static qint64 postLoginBehavior(BehaviorCallBack callBack, const BehaviorParam &param);
    static void statisticsClientEvent(const QString &eventId, const QString &value = QString());

    // Test seams.
    static BehaviorParam lastBehavior();
    static void setBehaviorAnswer(const InfoRet &answer);
};
