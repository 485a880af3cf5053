#pragma once

#include "vornwebengineview_global.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>
#include <limits>

class CServer;
class NativeEventFilter;
class WebEngineEventObserver;
class WinMessageHook;
class QWidget;

// The host end of the embedded web view: starts and watches the web program,
// gives only that child the private link, announces every registered view to
// it and delivers the views' queued messages once their window exists.
// Everything runs on the GUI thread.
class VORNWEBENGINEVIEW_EXPORT VornWebEngineCore : public QObject
{
    Q_OBJECT
public:
    enum class State { Idle, Starting, Listening, Linked, LinkLost, Finished, Stopped };
    // Why the web program is stopped: the program ends, or the X display
    // has already gone and no window may be touched any more (one destroyed
    // or unmapped then takes the program down with it).
    enum class StopReason { ProgramEnds, DisplayGone };

    static VornWebEngineCore *getInstance();
    // The file in a link folder that its owner keeps locked while it runs.
    static constexpr const char *kLinkLockName = "owner.lock";
    ~VornWebEngineCore() override;

    // serverName prefixes the private socket folder of this run; a bare exe
    // name is looked for beside the running program, never on PATH.
    void startUpWebexe(const QString &serverName, const QString &exe);
    // Stops everything, for good. While the display is there the views are
    // told first (webProgramEnding), so that they let go of the web
    // program's windows while these still exist; once it has gone they are
    // not told.
    void exitWebexe(StopReason reason);

    int registWebShell(WebEngineEventObserver *observer);
    void unRegistWebShell(int id);
    void send(int id, const QString &text);
    void switchToken(const QString &token);
    void apmResumeSuspend();
    void webViewClick(QWidget *webShell, int type, int key);

signals:
    void signalWebViewClick(QWidget *webShell, int type, int key);
    // The web program is about to be ended on purpose while the display is
    // there: a view lets go of the window it embeds now.
    void webProgramEnding();

public slots:
    void slotWebAppStarted();
    void slotWebAppFinished(int exitCode, QProcess::ExitStatus exitStatus);
    void slotReadyReadHandler(qint64 id, const QString &data);
    void slotNewConnectionHandler(qint64 id);
    void slotDisconnectClient(qint64 id);

protected:
    using MonotonicClock = std::function<qint64()>; // milliseconds

    explicit VornWebEngineCore(QObject *parent = nullptr);
    void timerEvent(QTimerEvent *event) override;

    // For tests: the clock of the restart throttle, and what the run looks like.
    void setMonotonicClock(MonotonicClock clock) { m_clock = std::move(clock); }
    State state() const { return m_state; }
    QString linkName() const { return m_linkName; }
    QProcess *process() const { return m_process; }

    // Removes the link folders "<prefix>-<pid>-XXXXXX" in tempFolder that
    // belong to this user and whose owner is gone; the number removed. The
    // owner holds kLinkLockName locked for as long as it runs; a pid says
    // nothing across pid namespaces that share the temporary folder, and a
    // probe connection could become a live link.
    static int removeStaleLinkFolders(const QString &tempFolder, const QString &prefix);

private:
    bool regist(WebEngineEventObserver *observer, int id);
    void unRegist(int id);
    void prepareResume();
    void killProcess(const QString &program);
    QString getCmdPath() const;
    QString resolveProgram(const QString &exe) const;
    bool makeLinkFolder(const QString &prefix);
    void removeLinkFolder();
    void startProcess();
    void onProcessError(QProcess::ProcessError error);

    static constexpr qint64 kNoLink = std::numeric_limits<qint64>::max();

    CServer *m_server = nullptr;
    QProcess *m_process = nullptr;
    QString m_program;
    QString m_serverName;
    QString m_resolvedProgram;
    QString m_linkFolder;
    QString m_linkName;
    int m_linkLock = -1;
    QMap<int, WebEngineEventObserver *> m_pendingViews;
    QMap<int, WebEngineEventObserver *> m_announcedViews;
    QMap<int, WebEngineEventObserver *> m_connectedViews;
    QMap<int, QStringList> m_outboxes;
    QMap<int, qint64> m_outboxBytes;
    QSet<int> m_overflowWarned;
    qint64 m_linkId = kNoLink;
    bool m_linkUp = false;
    bool m_restartArmed = false;
    int m_restartCount = 0;
    qint64 m_lastRestart = 0;
    bool m_exiting = false;
    int m_tick = 0;
    int m_nextWidgetId = 0;
    State m_state = State::Idle;
    MonotonicClock m_clock;
    NativeEventFilter *m_eventFilter = nullptr;
    WinMessageHook *m_wheelHook = nullptr;
};
