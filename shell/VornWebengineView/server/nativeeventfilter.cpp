/*
 * Turns the end of a system sleep into one call of the core's apmResumeSuspend. LogindSleepWatcher
 * takes the D-Bus signal and emits resumed, and NativeEventFilter drops repeats that follow too
 * closely. The time of the last accepted resume belongs to the process, so several filters share
 * one debounce.
 */
#include "server/nativeeventfilter.h"

#include "server/vornwebenginecore.h"

#include <QDBusConnection>
#include <QDebug>
#include <QDBusError>

#include <chrono>

#include <atomic>

namespace {
constexpr qint64 kResumeDebounceSeconds = 3;

const char kLogindService[] = "org.freedesktop.login1";
const char kLogindPath[] = "/org/freedesktop/login1";
const char kLogindInterface[] = "org.freedesktop.login1.Manager";

QString g_busAddress;
// Monotonic seconds of the last resume acted on, for the whole process.
qint64 g_lastResumeActed = -1;
std::atomic<int> g_watcherSerial{0};
} // namespace

LogindSleepWatcher::LogindSleepWatcher(const QString &busAddress, QObject *parent)
    : QObject(parent)
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!busAddress.isEmpty()) {
        // Each private connection needs its own name: connectToBus returns the existing connection
        // for a known name, and one watcher's destructor would then cut off another.
        m_connectionName = QStringLiteral("vornWebengineSleep%1").arg(g_watcherSerial++);
        bus = QDBusConnection::connectToBus(busAddress, m_connectionName);
    }
    if (!bus.isConnected()) {
        qDebug() << "LogindSleepWatcher" << "no bus for resume events:" << bus.lastError().message();
        return;
    }
    m_watching = bus.connect(QLatin1String(kLogindService), QLatin1String(kLogindPath),
                             QLatin1String(kLogindInterface), QStringLiteral("PrepareForSleep"),
                             this, SLOT(prepareForSleep(bool)));
    if (!m_watching)
        qDebug() << "LogindSleepWatcher" << "cannot watch PrepareForSleep";
}

LogindSleepWatcher::~LogindSleepWatcher()
{
    // The name is empty on the shared system bus, which stays connected for its other users.
    if (!m_connectionName.isEmpty())
        QDBusConnection::disconnectFromBus(m_connectionName);
}

void LogindSleepWatcher::prepareForSleep(bool start)
{
    if (start) {
        qDebug() << "LogindSleepWatcher" << "suspend";
        return;
    }
    emit resumed();
}

NativeEventFilter::NativeEventFilter(VornWebEngineCore *core)
    : m_core(core)
    , m_watcher(new LogindSleepWatcher(g_busAddress))
{
    // The watcher is the context object because the filter is no QObject; deleting the watcher
    // ends the connection.
    QObject::connect(m_watcher, &LogindSleepWatcher::resumed, m_watcher,
                     [this] { onResume(monotonicSeconds()); });
}

NativeEventFilter::~NativeEventFilter()
{
    delete m_watcher;
}

bool NativeEventFilter::nativeEventFilter(const QByteArray &, void *, long *)
{
    return false;
}

void NativeEventFilter::onResume(qint64 nowSeconds)
{
    qDebug() << "NativeEventFilter::onResume" << "resume time:" << nowSeconds
             << "last acted:" << g_lastResumeActed;
    if (!resumeActs(nowSeconds, g_lastResumeActed))
        return;
    // Only an accepted resume moves the time. With resumes at 100, 102 and 104, the second is
    // dropped and the third acts, being 4 s after the first.
    g_lastResumeActed = nowSeconds;
    // The shared instance is looked up only now, so constructing a filter without a core does not
    // create one.
    VornWebEngineCore *core = m_core ? m_core : VornWebEngineCore::getInstance();
    core->apmResumeSuspend();
}

bool NativeEventFilter::resumeActs(qint64 nowSeconds, qint64 lastActedSeconds)
{
    // The gap must exceed 3 whole seconds: after 100, a resume at 103 is still dropped.
    return lastActedSeconds < 0 || nowSeconds - lastActedSeconds > kResumeDebounceSeconds;
}

qint64 NativeEventFilter::monotonicSeconds()
{
    // A steady clock keeps changes of the wall clock from upsetting the debounce.
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void NativeEventFilter::setBusAddress(const QString &address)
{
    g_busAddress = address;
}
