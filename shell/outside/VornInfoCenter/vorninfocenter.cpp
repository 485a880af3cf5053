#include "vorninfocenter.h"

#include "outsidecalllog.h"

#include <QCoreApplication>
#include <QObject>
#include <QTimer>

namespace {
struct InfoCenterState
{
    bool running = false;
    qint64 lastId = 0;
    BehaviorParam lastBehavior;
    InfoRet answer;
    // Deleted by unInit, which drops callbacks still waiting.
    QObject *pending = nullptr;
};

InfoCenterState &state()
{
    static InfoCenterState s;
    return s;
}
} // namespace

void VornInfoCenter::init()
{
    OutsideCallLog::append(QStringLiteral("VornInfoCenter::init"));
    state().running = true;
    if (!state().pending)
        state().pending = new QObject;
}

void VornInfoCenter::unInit()
{
    OutsideCallLog::append(QStringLiteral("VornInfoCenter::unInit"));
    state().running = false;
    delete state().pending;
    state().pending = nullptr;
}

qint64 VornInfoCenter::postLoginBehavior(BehaviorCallBack callBack, const BehaviorParam &param)
{
    OutsideCallLog::append(QStringLiteral("VornInfoCenter::postLoginBehavior"));
    state().lastBehavior = param;
    const qint64 id = ++state().lastId;
    if (state().pending && callBack) {
        const InfoRet answer = state().answer;
        QTimer::singleShot(0, state().pending, [callBack, answer] { callBack(answer); });
    }
    return id;
}

void VornInfoCenter::statisticsClientEvent(const QString &eventId, const QString &value)
{
    OutsideCallLog::append(QStringLiteral("VornInfoCenter::statisticsClientEvent(%1,%2)").arg(eventId, value));
}

BehaviorParam VornInfoCenter::lastBehavior()
{
    return state().lastBehavior;
}

void VornInfoCenter::setBehaviorAnswer(const InfoRet &answer)
{
    state().answer = answer;
}
