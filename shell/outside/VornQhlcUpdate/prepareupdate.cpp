/*
 * Logs each update check, keeps its arguments and returns a preset answer, all in globals shared
 * by the whole process.
 */
#include "prepareupdate.h"

#include "outsidecalllog.h"

namespace {
int g_answer = 1;
PrepareUpdate::CheckArgs g_lastCheck;
} // namespace

int PrepareUpdate::checkAndUpdate(const QString &updaterName, const QString &appPath, const QString &version,
                                  const QString &updateUrl, int buildDate, const char *text)
{
    OutsideCallLog::append(QStringLiteral("PrepareUpdate::checkAndUpdate"));
    // Filled by position, so the order must match the fields of CheckArgs. Of text, just whether
    // it was null is kept, so the pointer need not outlive the call.
    g_lastCheck = CheckArgs{updaterName, appPath, version, updateUrl, buildDate, text == nullptr};
    return g_answer;
}

void PrepareUpdate::setAnswer(int answer)
{
    g_answer = answer;
}

PrepareUpdate::CheckArgs PrepareUpdate::lastCheck()
{
    return g_lastCheck;
}
