/*
 * Keeps one process-wide set of lookup functions, which starts with built-in defaults and is
 * overlaid by whatever a host installs.
 */
#include "historynavigative/historydirectory.h"

#include "resource/resourcehelper.h"

#include <QCoreApplication>
#include <QPointer>

namespace {

ResourceHelper *fallbackDownloader()
{
    // QPointer turns null when the application deletes the helper, so a later call makes a new
    // one.
    static QPointer<ResourceHelper> helper;
    if (!helper) {
        helper = new ResourceHelper(QCoreApplication::instance());
        helper->init();
    }
    return helper;
}

HistoryDirectory &stored()
{
    static HistoryDirectory directory{
        [](quint64) { return UserBaseInfo(); },
        [](quint64) { return QString(); },
        fallbackDownloader,
    };
    return directory;
}

} // namespace

void setHistoryDirectory(const HistoryDirectory &directory)
{
    HistoryDirectory &target = stored();
    // An empty function leaves the earlier answer in place.
    if (directory.user)
        target.user = directory.user;
    if (directory.headIcon)
        target.headIcon = directory.headIcon;
    if (directory.downloader)
        target.downloader = directory.downloader;
}

const HistoryDirectory &historyDirectory()
{
    return stored();
}
