#include "outsidecalllog.h"

namespace {
struct CallLogData
{
    QStringList entries;
    OutsideCallLog::Observer observer;
};

CallLogData &data()
{
    static CallLogData d;
    return d;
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
