#pragma once

#include "vornwebengineview_global.h"

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QString>

class VornWebEngineCore;

// Receives logind's PrepareForSleep on the system bus (or on a bus given by
// address) and reports the resume, that is the signal with false.
class LogindSleepWatcher : public QObject
{
    Q_OBJECT
public:
    explicit LogindSleepWatcher(const QString &busAddress, QObject *parent = nullptr);
    ~LogindSleepWatcher() override;

    bool isWatching() const { return m_watching; }

signals:
    void resumed();

private slots:
    void prepareForSleep(bool start);

private:
    QString m_connectionName;
    bool m_watching = false;
};

// Watches for the computer's resume from sleep and asks the host core to end
// the web program, which the core then starts again. Native events are only
// passed on: the resume comes from logind, not from the window system.
class VORNWEBENGINEVIEW_EXPORT NativeEventFilter : public QAbstractNativeEventFilter
{
public:
    // Resumes go to core, or to the core's one instance when it is null.
    explicit NativeEventFilter(VornWebEngineCore *core = nullptr);
    ~NativeEventFilter() override;

    bool nativeEventFilter(const QByteArray &eventType, void *message, long *result) override;

    // One resume, at the monotonic clock's now; acted on at most once in 3 s.
    void onResume(qint64 nowSeconds);
    // Whether a resume at now is acted on when the last one acted on was at
    // lastActedSeconds (negative: none yet).
    static bool resumeActs(qint64 nowSeconds, qint64 lastActedSeconds);
    // Seconds of the monotonic clock.
    static qint64 monotonicSeconds();

    // The bus that carries logind's signal; empty means the system bus.
    // Takes effect for filters constructed afterwards.
    static void setBusAddress(const QString &address);

private:
    VornWebEngineCore *m_core = nullptr;
    LogindSleepWatcher *m_watcher = nullptr;
};
