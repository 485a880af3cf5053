#pragma once

#include "vornuserdir_global.h"

#include <QString>
#include <QStringList>

#include <functional>

// One ordered record of the calls that reach the stand-ins of the outside
// libraries. Every stand-in appends the operation it was asked for, so a test
// can read back the order in which the program drove them. GUI thread only.
class VORNUSERDIR_EXPORT OutsideCallLog
{
public:
    // Called with each entry as it is appended, before the stand-in acts;
    // tests use it to look at the program's state at that moment.
    using Observer = std::function<void(const QString &call)>;

    static void append(const QString &call);
    static QStringList entries();
    static void clear();
    static void setObserver(Observer observer);
};
