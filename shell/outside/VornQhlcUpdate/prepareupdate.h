#pragma once

#include "vornqhlcupdate_global.h"

#include <QString>

// The update check. This stand-in downloads and runs nothing: it answers 1
// (go on) unless a test asked for 0 (stop, an update takes over).
class VORNQHLCUPDATE_EXPORT PrepareUpdate
{
public:
    struct CheckArgs
    {
        QString updaterName;
        QString appPath;
        QString version;
        QString updateUrl;
        int buildDate = 0;
        bool textIsNull = true;
    };

    static int checkAndUpdate(const QString &updaterName, const QString &appPath, const QString &version,
                              const QString &updateUrl, int buildDate, const char *text);

    // Test seams.
    static void setAnswer(int answer);
    static CheckArgs lastCheck();
};
