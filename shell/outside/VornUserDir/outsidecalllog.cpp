#include "outsidecalllog.h"

namespace {
struct CallLogData
{
    QStringList entries;
    OutsideCallLog::Observer observer;
};

CallLogData &data()
{
    // Never destroyed: the stand-ins are still called from an exit() that
    // saves what the program holds (a lost display), after the statics
    // built since the start have gone.
    static auto *d = new CallLogData;
    return *d;
}
} // namespace

void OutsideCallLog::append(const QString &call)
{
    data().entries.append(call);
    if (data().observer)
        data().observer(call);
}

QStringList OutsideCallLog::entries()
{
    return data().entries;
}

void OutsideCallLog::clear()
{
    data().entries.clear();
}

void OutsideCallLog::setObserver(Observer observer)
{
    data().observer = std::move(observer);
}
