/*
 * Runs VornWebEngineCore against real child processes, with a script in the place of the web
 * program, and compares what both ends saw. The script appends JSON lines to the log named in
 * FAKE_WEB_LOG, and other environment variables choose its behaviour, so they must be set before
 * the child starts. RecordingView notes what the core tells a view, while readLog() and messages()
 * show what reached the child. Most waits poll under a spinning event loop, which the core needs
 * to make progress. The later tests build link folders by hand, with sockets and locks, and check
 * which ones a sweep removes.
 */
#include "server/nativeeventfilter.h"
#include "server/vornwebenginecore.h"
#include "server/webengineeventobserver.h"
#include "webmessageparse.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QLocalSocket>
#include <QtTest>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// An upper bound for slow machines; the polling waits end as soon as their condition holds.
constexpr int kWaitMs = 60000;
const QString kFake = QStringLiteral(VORN_TEST_SOURCE_DIR "/fake_web_end.py");
const QString kForeign = QStringLiteral(VORN_TEST_SOURCE_DIR "/foreign_client.py");

// Changes no behaviour: the using declarations just make inherited members callable from the
// tests.
class TestCore : public VornWebEngineCore
{
public:
    using VornWebEngineCore::linkName;
    using VornWebEngineCore::process;
    using VornWebEngineCore::removeStaleLinkFolders;
    using VornWebEngineCore::setMonotonicClock;
    using VornWebEngineCore::State;
    using VornWebEngineCore::state;
};

// Stands in for a real view and keeps what it is told, so a test can check how often and in what
// order. The default rectangle is the null QRect, which reads as 0,0,-1,-1 when its corners are
// written out.
class RecordingView : public WebEngineEventObserver
{
public:
    explicit RecordingView(const QString &token = QString(), const QString &channel = QString(),
                           const QRect &rect = QRect())
        : m_rect(rect)
    {
        // These belong to the base class, so they are assigned here and cannot stand in the
        // initializer list.
        m_token = token;
        m_channelName = channel;
    }
    void onResponse(const QString &message) override { responses.append(message); }
    void onWebviewConnect(int hwnd) override { hwnds.append(hwnd); }
    void onWebviewDisconnect() override { ++disconnects; }
    QRect getViewRect() override { return m_rect; }
    QString cmdPath() const { return m_cmdPath; }

    QStringList responses;
    QList<int> hwnds;
    int disconnects = 0;

private:
    QRect m_rect;
};

// What the fake web end wrote to its log, one JSON object per line.
QList<QJsonObject> readLog(const QString &path)
{
    // A log that does not exist yet gives an empty list, so polling may begin before the child has
    // written. The file is read while the child may be appending; a half-written last line parses
    // to an empty object, which has no event and so counts nowhere until a later poll.
    QList<QJsonObject> records;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return records;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (!line.trimmed().isEmpty())
            records.append(QJsonDocument::fromJson(line).object());
    }
    return records;
}

int countEvents(const QList<QJsonObject> &records, const QString &event)
{
    int count = 0;
    for (const QJsonObject &record : records)
        count += record.value("event").toString() == event ? 1 : 0;
    return count;
}

// Messages the fake received, as (pid, message) pairs, optionally only one command.
QList<QPair<int, QJsonObject>> messages(const QList<QJsonObject> &records,
                                        const QString &webCmd = QString())
{
    // The pid tells which run of the child got a message, which matters once it has been
    // restarted. The order is that of the log.
    QList<QPair<int, QJsonObject>> out;
    for (const QJsonObject &record : records) {
        if (record.value("event").toString() != QLatin1String("message"))
            continue;
        const QJsonObject message = record.value("message").toObject();
        if (webCmd.isEmpty() || message.value("web_cmd").toString() == webCmd)
            out.append({record.value("pid").toInt(), message});
    }
    return out;
}

QString widgetMessage(int id, const QString &function, const QString &seq)
{
    // The seq travels as text and comes back in the answer to a ping, so a test can pair answers
    // with requests.
    WebMessageParse message;
    message.setInt(QStringLiteral("widget_id"), id);
    message.setString(QStringLiteral("response"), QStringLiteral("response_widget"));
    message.setString(QStringLiteral("web_cmd"), QStringLiteral("function_call"));
    message.setString(QStringLiteral("function_name"), function);
    message.setString(QStringLiteral("seq"), seq);
    return message.toJson();
}

// Every line the core logs, so a test can show the token never reaches the log.
QStringList g_logLines;
QtMessageHandler g_previousHandler = nullptr;

// Passes the line on to the handler that was there before, so the test output stays complete.
void recordLogLine(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    g_logLines.append(text);
    if (g_previousHandler)
        g_previousHandler(type, context, text);
}

// Signal 0 delivers nothing and just checks the target. Errors other than ESRCH, such as EPERM,
// still mean that the process exists. The guard on pid matters because kill() takes 0 and negative
// values as process groups. An ended child that has not been waited for still counts as alive, so
// a test for "not alive" also shows that it was reaped.
bool processAlive(qint64 pid)
{
    return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH);
}

bool writeMarker(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write("x") == 1;
}

// A socket file as a listening server leaves it behind when it is killed.
sockaddr_un socketAddress(const QString &path, bool *fits)
{
    // The name must be shorter than sun_path to leave room for the closing zero; a longer one is
    // refused through fits, as a cut name would point at another file.
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address {};
    *fits = name.size() < static_cast<int>(sizeof(address.sun_path));
    address.sun_family = AF_UNIX;
    if (*fits)
        qstrncpy(address.sun_path, name.constData(), sizeof(address.sun_path));
    return address;
}

// A socket file whose listener is gone (listen = false), or one that listens
// on the returned descriptor; -1 on failure.
int leaveSocket(const QString &path, bool listen)
{
    // bind() creates the file and closing the descriptor does not delete it, which is what leaves
    // the stale socket. With listen set, the caller owns the returned descriptor and must close it
    // to end the listener.
    bool fits = false;
    sockaddr_un address = socketAddress(path, &fits);
    const int fd = fits ? ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0) : -1;
    if (fd < 0)
        return -1;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0 || (listen && ::listen(fd, 4) != 0)) {
        ::close(fd);
        return -1;
    }
    if (listen)
        return fd;
    ::close(fd);
    return 0;
}

bool leaveSocket(const QString &path)
{
    return leaveSocket(path, false) == 0;
}

bool socketAnswers(const QString &path)
{
    bool fits = false;
    sockaddr_un address = socketAddress(path, &fits);
    const int fd = fits ? ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0) : -1;
    if (fd < 0)
        return false;
    // The kernel completes a connection as soon as the listener has room in its queue, so this
    // succeeds without anyone calling accept(). With the listener gone, the file is still there
    // but the connection is refused.
    const bool answered = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
    ::close(fd);
    return answered;
}

// The owner's lock file of a link folder; held (the descriptor returned) or
// left free (0); -1 on failure.
int leaveLock(const QString &folder, bool hold)
{
    // flock() ties the lock to this opening of the file, not to the process. A sweep in the same
    // process that opens the file again therefore meets a held lock, just as it would from another
    // process. LOCK_NB makes a lock held elsewhere a failure here, not a wait.
    const QByteArray path = QFile::encodeName(folder + "/" + VornWebEngineCore::kLinkLockName);
    const int fd = ::open(path.constData(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    if (hold && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
        return fd;
    ::close(fd);
    return hold ? -1 : 0;
}

// The pid of a process that has just ended.
qint64 endedPid()
{
    // waitForFinished() reaps the child, so its pid no longer names a process when it is returned.
    // 0 means that the program could not be started.
    QProcess p;
    p.start(QStringLiteral("true"), QStringList());
    if (!p.waitForStarted())
        return 0;
    const qint64 pid = p.processId();
    p.waitForFinished();
    return pid;
}

} // namespace

// init() and cleanup() run around each data row too, so every row begins with an empty log and
// counts of starts or messages begin at zero. The environment is shared by the whole process,
// which is why it is reset there.
class tst_VornWebEngineCore : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void idsAndStop();
    void stopTellsTheViewsWhileTheProgramRuns_data();
    void stopTellsTheViewsWhileTheProgramRuns();
    void emptyNameStartsNothing_data();
    void emptyNameStartsNothing();
    void pendingViewsAnnouncedInIdOrder();
    void queuedMessagesLeaveAfterTheAnswer();
    void outboxIsCapped();
    void deleteAndTokenOnlyForConnectedViews();
    void crashReannouncesWithOutboxesDropped();
    void closedLinkTellsConnectedViewsOnce();
    void lateAnswerForUnregisteredViewIsIgnored();
    void unaskedEndRestarts_data();
    void unaskedEndRestarts();
    void crashLoopIsThrottled();
    void programThatCannotStartIsRetried();
    void onlyOurChildGetsTheToken();
    void resumeDebounce_data();
    void resumeDebounce();
    void nativeEventsArePassedOn();
    void resumeFromSleepRestartsTheChild();
    void secondStartLinksAgain();
    void linkListensBeforeTheProgramRuns();
    void staleLinkFoldersAreRemoved();
    void oddLockKeepsItsFolder_data();
    void oddLockKeepsItsFolder();

private:
    void startFake(TestCore &core, const QString &mode);

    QTemporaryDir *m_dir = nullptr;
    QString m_log;
};

void tst_VornWebEngineCore::init()
{
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
    m_log = m_dir->filePath(QStringLiteral("fake.log"));
    // The child inherits this, so it has to be in place before a start. The two variables below
    // are cleared so that a row does not inherit the behaviour set by an earlier one.
    qputenv("FAKE_WEB_LOG", QFile::encodeName(m_log));
    qunsetenv("FAKE_WEB_IGNORE");
    qunsetenv("FAKE_WEB_MODE");
}

void tst_VornWebEngineCore::cleanup()
{
    delete m_dir;
    m_dir = nullptr;
}

void tst_VornWebEngineCore::startFake(TestCore &core, const QString &mode)
{
    // Restarts made by the core later see this mode as well, as it stays set until the next
    // init().
    qputenv("FAKE_WEB_MODE", mode.toUtf8());
    core.startUpWebexe(QStringLiteral("qenlora"), kFake);
}

void tst_VornWebEngineCore::idsAndStop()
{
    TestCore core;
    QCOMPARE(core.state(), TestCore::State::Idle);
    // Declared after the core, so the views are destroyed before it; the stop below comes while
    // they still exist.
    RecordingView a, b, c;
    QCOMPARE(core.registWebShell(&a), 0);
    QCOMPARE(core.registWebShell(&b), 1);
    QCOMPARE(core.registWebShell(&c), 2);
    QCOMPARE(a.cmdPath(), QString());

    startFake(core, QStringLiteral("answer"));
    // The fake answers with 1000 plus the view's id, so id 2 gets 1002. Waiting for the last view
    // covers the earlier ones.
    QTRY_COMPARE_WITH_TIMEOUT(c.hwnds, QList<int>{1002}, kWaitMs);
    QCOMPARE(core.state(), TestCore::State::Linked);
    const qint64 pid = core.process()->processId();
    QVERIFY(processAlive(pid));
    RecordingView d;
    QCOMPARE(core.registWebShell(&d), 3);
    // A view gets its command path at registration and only once a start has named the program;
    // the three above, registered before it, began with none.
    QCOMPARE(d.cmdPath(), kFake + QLatin1Char('?'));

    core.exitWebexe(VornWebEngineCore::StopReason::ProgramEnds);
    QCOMPARE(core.state(), TestCore::State::Stopped);
    QVERIFY(!processAlive(pid));
    // After a stop no id is handed out, and the message sent next must neither fail nor bring the
    // program back. The pause leaves time for an unwanted restart, which would show as a second
    // "start" in the log.
    QCOMPARE(core.registWebShell(&d), -1);
    core.send(0, widgetMessage(0, "ping", "x"));
    QTest::qWait(400);
    QCOMPARE(countEvents(readLog(m_log), "start"), 1);
}

void tst_VornWebEngineCore::stopTellsTheViewsWhileTheProgramRuns_data()
{
    QTest::addColumn<bool>("displayGone");
    QTest::newRow("display there") << false;
    QTest::newRow("display gone") << true;
}

// The views hear of an end on purpose while the web program (and so its
// windows) still exists; once the display has gone they hear nothing, as
// no window may be touched then. Either way the program is ended.
void tst_VornWebEngineCore::stopTellsTheViewsWhileTheProgramRuns()
{
    QFETCH(bool, displayGone);
    TestCore core;
    RecordingView view;
    core.registWebShell(&view);
    startFake(core, QStringLiteral("answer"));
    QTRY_COMPARE_WITH_TIMEOUT(view.hwnds.size(), 1, kWaitMs);
    const qint64 pid = core.process()->processId();
    // The handler looks at the process at the moment of the signal. That proves the order: true
    // means the views were told first and the program was ended afterwards.
    QList<bool> aliveWhenTold;
    connect(&core, &VornWebEngineCore::webProgramEnding, this, [&] { aliveWhenTold << processAlive(pid); });

    core.exitWebexe(displayGone ? VornWebEngineCore::StopReason::DisplayGone
                                : VornWebEngineCore::StopReason::ProgramEnds);
    QCOMPARE(aliveWhenTold, displayGone ? QList<bool>() : QList<bool>{true});
    QCOMPARE(core.state(), TestCore::State::Stopped);
    QVERIFY(!processAlive(pid));
    // An end on purpose is not reported to the view as a lost link.
    QCOMPARE(view.disconnects, 0);
    // Stopped once: a later stop tells nobody again.
    core.exitWebexe(VornWebEngineCore::StopReason::ProgramEnds);
    QCOMPARE(aliveWhenTold.size(), displayGone ? 0 : 1);
}

void tst_VornWebEngineCore::emptyNameStartsNothing_data()
{
    QTest::addColumn<QString>("serverName");
    QTest::addColumn<QString>("program");
    QTest::newRow("no server name") << QString() << kFake;
    QTest::newRow("no program") << QStringLiteral("qenlora") << QString();
}

void tst_VornWebEngineCore::emptyNameStartsNothing()
{
    QFETCH(QString, serverName);
    QFETCH(QString, program);
    TestCore core;
    RecordingView view;
    core.registWebShell(&view);
    core.startUpWebexe(serverName, program);
    // Time for a wrongly started program to reach its log; an empty server name or an empty
    // program must each be enough to prevent the start.
    QTest::qWait(300);
    QCOMPARE(core.state(), TestCore::State::Idle);
    QCOMPARE(core.process()->state(), QProcess::NotRunning);
    QCOMPARE(countEvents(readLog(m_log), "start"), 0);
    // The refused start leaves the core usable: registration goes on with id 1, and the path stays
    // empty because nothing was started.
    RecordingView later;
    QCOMPARE(core.registWebShell(&later), 1);
    QCOMPARE(later.cmdPath(), QString());
    core.exitWebexe(VornWebEngineCore::StopReason::ProgramEnds);
}

void tst_VornWebEngineCore::pendingViewsAnnouncedInIdOrder()
{
    TestCore core;
    RecordingView v0(QStringLiteral("tok-0"), QStringLiteral("chan"), QRect(0, 0, 300, 200));
    RecordingView v1(QStringLiteral("tok-1"));
    RecordingView v2;
    core.registWebShell(&v0);
    core.registWebShell(&v1);
    core.registWebShell(&v2);
    // The delay is meant for this one start. A child gets its own copy of the environment when it
    // is started, so the variable can go once the call returns.
    qputenv("FAKE_WEB_DELAY", "0.3");
    startFake(core, QStringLiteral("late"));
    qunsetenv("FAKE_WEB_DELAY");
    // The last view to be announced; the log then holds the announcements of all three.
    QTRY_VERIFY_WITH_TIMEOUT(!v2.hwnds.isEmpty(), kWaitMs);

    const auto announced = messages(readLog(m_log), QStringLiteral("new webview"));
    QCOMPARE(announced.size(), 3);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(announced.at(i).second.value("widget_id").toString(), QString::number(i));
        QCOMPARE(announced.at(i).second.value("response").toString(), QStringLiteral("response_core"));
    }
    QCOMPARE(announced.at(0).second.value("token").toString(), QStringLiteral("tok-0"));
    QCOMPARE(announced.at(0).second.value("channel").toString(), QStringLiteral("chan"));
    // The rectangle is sent as its corners, and QRect's right edge is left + width - 1: 300 by 200
    // at the origin gives 299 and 199.
    QCOMPARE(announced.at(0).second.value("rect").toString(), QStringLiteral("0,0,299,199"));
    QCOMPARE(announced.at(1).second.value("token").toString(), QStringLiteral("tok-1"));
    // A null rectangle has width and height 0, so by the same rule its corner is -1,-1.
    QCOMPARE(announced.at(2).second.value("rect").toString(), QStringLiteral("0,0,-1,-1"));
    QCOMPARE(v0.hwnds, QList<int>{1000});
    QCOMPARE(v1.hwnds, QList<int>{1001});
    core.exitWebexe(VornWebEngineCore::StopReason::ProgramEnds);
}

void tst_VornWebEngineCore::queuedMessagesLeaveAfterTheAnswer()
{
    TestCore core;
    RecordingView view;
    const int id = core.registWebShell(&view);
    // No program runs yet, so these five have to wait in the core until the view has its answer.
    for (int i = 0; i < 5; ++i)
        core.send(id, widgetMessage(id, "ping", QString::number(i)));
    startFake(core, QStringLiteral("answer"));
    QTRY_COMPARE_WITH_TIMEOUT(view.responses.size(), 5, kWaitMs);

    const auto received = messages(readLog(m_log));
    // One announcement and five pings. The announcement must come first, since the web end knows
    // nothing of the view before it.
    QCOMPARE(received.size(), 6);
    QCOMPARE(received.at(0).second.value("web_cmd").toString(), QStringLiteral("new webview"));
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(received.at(i + 1).second.value("function_name").toString(), QStringLiteral("ping"));
        QCOMPARE(received.at(i + 1).second.value("seq").toString(), QString::number(i));
        QString seq;
        QVERIFY(WebMessageParse(view.responses.at(i)).getString("seq", seq));
        QCOMPARE(seq, QString::number(i));
    }

    // Once connected, a message waits at most about one tick.
    QElapsedTimer timer;
    // The time is only reported, not checked, so a slow machine does not fail the test.
    timer.start();
    core.send(id, widgetMessage(id, "ping", "late"));
    QTRY_COMPARE_WITH_TIMEOUT(view.responses.size(), 6, kWaitMs);
    qInfo() << "send to answer took" << timer.elapsed() << "ms";
    core.exitWebexe(VornWebEngineCore::StopReason::ProgramEnds);
}

void tst_VornWebEngineCore::outboxIsCapped()
{
    TestCore core;
    RecordingView view;
    const int id = core.registWebShell(&view);
    // 100 more than the outbox holds. The first 1000 are kept and the newest are dropped, so the
    // last seq to arrive is 999, not 1099.
    for (int i = 0; i < 1100; ++i)
        core.send(id, widgetMessage(id, "note", QString::number(i)));
    startFake(core, QStringLiteral("answer"));
    // 1000 queued messages plus the announcement. The wait after it would let message 1002 appear
    // if the cap did not hold.
    QTRY_COMPARE_WITH_TIMEOUT(countEvents(readLog(m_log), "message"), 1001, kWaitMs);
    QTest::qWait(300);
    const auto received = messages(readLog(m_log), QStringLiteral("function_call"));
    QCOMPARE(received.size(), 1000);
    QCOMPARE(received.first().second.value("seq").toString(), QStringLiteral("0"));
    QCOMPARE(received.last().second.value("seq").toString(), QStringLiteral("999"));
    core.exitWebexe(VornWebEngineCore::StopReason::ProgramEnds);
}

void tst_VornWebEngineCore::deleteAndTokenOnlyForConnectedViews()
{
    // With this set the fake leaves view 1 without an answer, which gives one connected view and
    // one that is announced but not connected.
    qputenv("FAKE_WEB_IGNORE", "1");
    TestCore core;
    RecordingView connected(QStringLiteral("old"));
    RecordingView unanswered(QStringLiteral("old"));
    core.registWebShell(&connected);
    core.registWebShell(&unanswered);
    startFake(core, QStringLiteral("answer"));
    QTRY_COMPARE_WITH_TIMEOUT(connected.hwnds.size(), 1, kWaitMs);
    // View 1 must have been announced by now, or the checks below would say nothing about a view
    // still waiting for its answer.
    QTRY_COMPARE_WITH_TIMEOUT(messages(readLog(m_log), "new webview").size(), 2, kWaitMs);

    core.switchToken(QStringLiteral("new"));
    QCOMPARE(connected.getToken(), QStringLiteral("new"));
    QCOMPARE(unanswered.getToken(), QStringLiteral("old"));

    // The unanswered view goes first. A wrong delete for it would then be sent ahead of the right
    // one and be found as the first entry in the log.
    core.unRegistWebShell(1);
    core.unRegistWebShell(0);
    QTRY_COMPARE_WITH_TIMEOUT(messages(readLog(m_log), "delete webview").size(), 1, kWaitMs);
    QTest::qWait(200);
    const auto deleted = messages(readLog(m_log), "delete webview");
    QCOMPARE(deleted.size(), 1);
    QCOMPARE(deleted.first().second.value("widget_id").toString(), QStringLiteral("0"));
    core.exitWebexe(VornWebEngineCore::StopReason::ProgramEnds);
}

void tst_VornWebEngineCore::crashReannouncesWithOutboxesDropped()
{
    qputenv("FAKE_WEB_IGNORE", "1");
    TestCore core;
    RecordingView v0, v1;
    core.registWebShell(&v0);
    core.registWebShell(&v1);
    startFake(core, QStringLiteral("answer"));
    QTRY_COMPARE_WITH_TIMEOUT(v0.hwnds.size(), 1, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(messages(readLog(m_log), "new webview").size(), 2, kWaitMs);
    // View 1 has no answer yet, so this waits in its outbox when the program dies. It must not
    // turn up in the second run.
    core.send(1, widgetMessage(1, "ping", "dropped"));
    const qint64 firstPid = core.process()->processId();

    // Cleared before the kill, because the restarted child inherits the environment as it is then
    // and must now answer both views.
    qunsetenv("FAKE_WEB_IGNORE");
    ::kill(static_cast<pid_t>(firstPid), SIGKILL);
    // View 1 gets its first window here, while view 0, connected before the crash, gets a second
    // one.
    QTRY_COMPARE_WITH_TIMEOUT(v1.hwnds.size(), 1, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(v0.hwnds.size(), 2, kWaitMs);
    QTest::qWait(300);

    const auto records = readLog(m_log);
    QCOMPARE(countEvents(records, "start"), 2);
    const auto announced = messages(records, "new webview");
    // Two announcements for each run, again in id order; the pid check below shows that the third
    // came from the new process.
    QCOMPARE(announced.size(), 4);
    QCOMPARE(announced.at(2).second.value("widget_id").toString(), QStringLiteral("0"));
    QCOMPARE(announced.at(3).second.value("widget_id").toString(), QStringLiteral("1"));
    QVERIFY(announced.at(2).first != firstPid);
    QCOMPARE(messages(records, "function_call").size(), 0);
    core.exitWebexe(VornWebEngineCore::StopReason::ProgramEnds);
}

void tst_VornWebEngineCore::closedLinkTellsConnectedViewsOnce()
{
    qputenv("FAKE_WEB_IGNORE", "1");
    TestCore core;
    RecordingView connected, unanswered;
    core.registWebShell(&connected);
    core.registWebShell(&unanswered);
    // In this mode the fake drops the link but keeps running, so the loss has to be noticed from
    // the socket, not from the end of the process.
    startFake(core, QStringLiteral("hangup"));
    QTRY_COMPARE_WITH_TIMEOUT(core.state(), TestCore::State::LinkLost, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(connected.disconnects, 1, kWaitMs);
    QTest::qWait(200); // a second word of the same loss would come in this time
    QCOMPARE(connected.hwnds.size(), 1);
    QCOMPARE(connected.disconnects, 1);
    QCOMPARE(unanswered.disconnects, 0);
    // The program still runs: nothing is restarted and nothing is re-announced.
    QCOMPARE(core.process()->state(), QProcess::Running);
    QCOMPARE(countEvents(readLog(m_log), "start"), 1);
    core.exitWebexe(VornWebEngineCore::StopReason::ProgramEnds);
    // The link was already reported as lost, so the stop adds no second word of it.
    QCOMPARE(connected.disconnects, 1);
}

void tst_VornWebEngineCore::lateAnswerForUnregisteredViewIsIgnored()
{
    // Half a second between the announcement and its answer, in which the view can be
    // unregistered.
    qputenv("FAKE_WEB_ANSWER_DELAY", "0.5");
    TestCore core;
    RecordingView view;
    core.registWebShell(&view);
    startFake(core, QStringLiteral("answer"));
    qunsetenv("FAKE_WEB_ANSWER_DELAY");
    QTRY_COMPARE_WITH_TIMEOUT(messages(readLog(m_log), "new webview").size(), 1, kWaitMs);
    core.unRegistWebShell(0);
    // The fake logs this once its answer is sent. The pause after it gives the answer time to
    // arrive, so an empty hwnds list means that it was ignored, not that it was late.
    QTRY_COMPARE_WITH_TIMEOUT(countEvents(readLog(m_log), "answered"), 1, kWaitMs);
    QTest::qWait(300);
    QVERIFY(view.hwnds.isEmpty());
    // Only connected views are deleted on the web end.
    QCOMPARE(messages(readLog(m_log), "delete webview").size(), 0);
    QCOMPARE(core.state(), TestCore::State::Linked);
    core.exitWebexe(VornWebEngineCore::StopReason::ProgramEnds);
}

void tst_VornWebEngineCore::unaskedEndRestarts_data()
{
    // A crash, an error code and a clean exit are treated alike: what counts is that nobody asked
    // for the end.
    QTest::addColumn<QString>("mode");
    QTest::newRow("abort") << "abort";
    QTest::newRow("exit 1") << "exit1";
    QTest::newRow("exit 0") << "exit0";
}

void tst_VornWebEngineCore::unaskedEndRestarts()
{
    QFETCH(QString, mode);
    TestCore core;
    startFake(core, mode);
    // The first start and at least two restarts, so a restart is not a one-time measure.
    QTRY_VERIFY_WITH_TIMEOUT(countEvents(readLog(m_log), "start") >= 3, kWaitMs);
    core.exitWebexe(VornWebEngineCore::StopReason::ProgramEnds);
}

void tst_VornWebEngineCore::crashLoopIsThrottled()
{
    // A clock the test moves by hand; it stands still until told otherwise, so the restarts below
    // all fall in the same instant. It is declared before the core, which calls it, and therefore
    // outlives it.
    std::atomic<qint64> nowMs{1000 * 1000};
    TestCore core;
    core.setMonotonicClock([&nowMs] { return nowMs.load(); });
    int starts = 0;
    // Connected before the start, so the first run is counted too.
    connect(core.process(), &QProcess::started, this, [&starts] { ++starts; });
    startFake(core, QStringLiteral("abort"));
    // The first start and six quick restarts.
    QTRY_COMPARE_WITH_TIMEOUT(starts, 7, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(core.process()->state(), QProcess::NotRunning, kWaitMs);
    // Real time passes but the core's clock does not, and so nothing may start.
    QTest::qWait(1500);
    QCOMPARE(starts, 7);

    // One millisecond short of five seconds. The next step makes it exactly 5000, which is enough:
    // the limit itself is included.
    nowMs += 4999;
    QTest::qWait(300);
    QCOMPARE(starts, 7);
    nowMs += 1;
    // 7 + 6: the pause earns a new batch of six starts, after which the throttle closes again.
    QTRY_COMPARE_WITH_TIMEOUT(starts, 13, kWaitMs);
    QTest::qWait(1000);
    QCOMPARE(starts, 13);
    core.exitWebexe(VornWebEngineCore::StopReason::ProgramEnds);
}

void tst_VornWebEngineCore::programThatCannotStartIsRetried()
{
    TestCore core;
    int failures = 0;
    // A program that cannot be executed gives this error and no finished() signal, so a retry that
    // listened for the end of a process alone would not happen.
    connect(core.process(), &QProcess::errorOccurred, this, [&failures](QProcess::ProcessError error) {
        failures += error == QProcess::FailedToStart ? 1 : 0;
    });
    core.startUpWebexe(QStringLiteral("qenlora"), m_dir->filePath(QStringLiteral("missing")));
    QTRY_VERIFY_WITH_TIMEOUT(failures >= 3, kWaitMs);
    // The retries go on in the background, so the check may fall between two attempts or inside
    // one.
    QVERIFY(core.state() == TestCore::State::Finished || core.state() == TestCore::State::Starting);
    core.exitWebexe(VornWebEngineCore::StopReason::ProgramEnds);
}

void tst_VornWebEngineCore::onlyOurChildGetsTheToken()
{
    g_logLines.clear();
    // Installed before the core is built, so whatever it logs from its first line on is kept.
    g_previousHandler = qInstallMessageHandler(recordLogLine);
    TestCore core;
    RecordingView view(QStringLiteral("secret-token"));
    core.registWebShell(&view);
    // Holds our own child back for 1.5 seconds, so the foreign client reaches the listening link
    // first.
    qputenv("FAKE_WEB_DELAY", "1.5");
    startFake(core, QStringLiteral("late"));
    qunsetenv("FAKE_WEB_DELAY");
    QTRY_COMPARE_WITH_TIMEOUT(core.state(), TestCore::State::Listening, kWaitMs);
    const QString name = core.linkName();
    // Both the socket file and the folder around it begin with the server name; the sweep for
    // stale folders goes by the folder's name.
    QVERIFY(QFileInfo(name).fileName().startsWith(QLatin1String("qenlora")));
    QVERIFY(QFileInfo(QFileInfo(name).path()).fileName().startsWith(QLatin1String("qenlora")));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(name), kWaitMs);

    // A process of its own, so its pid is neither that of the test nor that of the core's child.
    // The wait below spins the event loop, without which the core could not take the connection
    // and turn it away.
    QProcess foreign;
    foreign.start(QStringLiteral("/usr/bin/python3"), {kForeign, name});
    QVERIFY(foreign.waitForStarted(kWaitMs));
    QTRY_COMPARE_WITH_TIMEOUT(foreign.state(), QProcess::NotRunning, kWaitMs);
    const QJsonObject seen = QJsonDocument::fromJson(foreign.readAllStandardOutput()).object();
    QCOMPARE(seen.value("connected").toBool(), true);
    // The client was connected and then cut off without a single byte. The default of -1 keeps an
    // output without this field from passing as 0.
    QCOMPARE(seen.value("bytes").toInt(-1), 0);
    QCOMPARE(seen.value("eof").toBool(), true);
    // Just the owner may enter the folder, so other users do not even reach the socket.
    QCOMPARE(seen.value("folder_mode").toString(), QStringLiteral("0o700"));

    QTRY_COMPARE_WITH_TIMEOUT(view.hwnds.size(), 1, kWaitMs);
    const auto records = readLog(m_log);
    const auto announced = messages(records, "new webview");
    QCOMPARE(announced.size(), 1);
    QCOMPARE(announced.first().second.value("token").toString(), QStringLiteral("secret-token"));
    // The one announcement, with the token in it, was received by the very process the core
    // started, even though another client came first.
    QCOMPARE(qint64(announced.first().first), core.process()->processId());
    QCOMPARE(records.first().value("argv").toArray().first().toString(), name);
    // Puts the token in an ordinary message as well, so the log check covers this path too.
    core.send(0, widgetMessage(0, "setToken", "secret-token"));
    QTRY_COMPARE_WITH_TIMEOUT(messages(readLog(m_log), QStringLiteral("function_call")).size(), 1, kWaitMs);
    core.exitWebexe(VornWebEngineCore::StopReason::ProgramEnds);
    // Put back before the loop, so that nothing is added to the list while it is walked.
    qInstallMessageHandler(g_previousHandler);
    QVERIFY(!g_logLines.isEmpty());
    for (const QString &line : qAsConst(g_logLines))
        QVERIFY2(!line.contains(QLatin1String("secret-token")), qPrintable(line));
    // The stop removes the link folder itself, not just the socket in it.
    QVERIFY(!QFileInfo::exists(QFileInfo(name).path()));
}

void tst_VornWebEngineCore::resumeDebounce_data()
{
    QTest::addColumn<qint64>("now");
    QTest::addColumn<qint64>("lastActed");
    QTest::addColumn<bool>("acts");
    // Times are in seconds, and -1 means that no resume was acted on yet. Zero cannot mean that,
    // as it is a valid clock reading. Less than four seconds after the last one acted on, a resume
    // is ignored; at exactly four it counts.
    QTest::newRow("first resume, clock at 0") << qint64(0) << qint64(-1) << true;
    QTest::newRow("+3 s") << qint64(3) << qint64(0) << false;
    QTest::newRow("+4 s") << qint64(4) << qint64(0) << true;
    QTest::newRow("same second") << qint64(100) << qint64(100) << false;
}

void tst_VornWebEngineCore::resumeDebounce()
{
    QFETCH(qint64, now);
    QFETCH(qint64, lastActed);
    QFETCH(bool, acts);
    QCOMPARE(NativeEventFilter::resumeActs(now, lastActed), acts);
}

void tst_VornWebEngineCore::nativeEventsArePassedOn()
{
    TestCore core;
    NativeEventFilter filter(&core);
    long result = 12345;
    // False lets Qt go on handling the event. The odd starting value of result shows that it is
    // not written to.
    QVERIFY(!filter.nativeEventFilter("xcb_generic_event_t", nullptr, &result));
    QVERIFY(!filter.nativeEventFilter("windows_generic_MSG", nullptr, &result));
    QCOMPARE(result, 12345L);
}

void tst_VornWebEngineCore::resumeFromSleepRestartsTheChild()
{
    // A private bus, so the test can play the login service without touching the real one. The
    // daemon prints its address on its standard output, where it is read below.
    QProcess bus;
    bus.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address=1"});
    if (!bus.waitForStarted(kWaitMs))
        QSKIP("dbus-daemon is not available");
    QTRY_VERIFY_WITH_TIMEOUT(bus.canReadLine(), kWaitMs);
    const QString address = QString::fromUtf8(bus.readLine().trimmed());

    {
        // The block makes the core and this connection object go away before the named connection
        // is closed and the daemon is killed.
        QDBusConnection logind = QDBusConnection::connectToBus(address, QStringLiteral("testLogind"));
        QVERIFY(logind.isConnected());
        // The signals have to come from the owner of this name for a receiver that matches on the
        // sender.
        QVERIFY(logind.registerService(QStringLiteral("org.freedesktop.login1")));
        const auto prepareForSleep = [&logind](bool start) {
            QDBusMessage signal = QDBusMessage::createSignal(
                QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1.Manager"),
                QStringLiteral("PrepareForSleep"));
            signal << start;
            return logind.send(signal);
        };

        // A static setting, so it goes in before the core is built and is cleared at the end;
        // later tests would otherwise be left with the address of a dead bus.
        NativeEventFilter::setBusAddress(address);
        TestCore core;
        RecordingView view;
        core.registWebShell(&view);
        startFake(core, QStringLiteral("answer"));
        QTRY_COMPARE_WITH_TIMEOUT(view.hwnds.size(), 1, kWaitMs);
        const qint64 firstPid = core.process()->processId();

        // True announces that the machine is about to sleep, which must change nothing; false
        // means that it has woken, and that restarts the child.
        QVERIFY(prepareForSleep(true));
        QTest::qWait(300);
        QCOMPARE(core.process()->processId(), firstPid);

        QVERIFY(prepareForSleep(false));
        QTRY_COMPARE_WITH_TIMEOUT(view.hwnds.size(), 2, kWaitMs);
        QVERIFY(core.process()->processId() != firstPid);
        // The old child must have been ended and reaped, not left running beside the new one.
        QVERIFY(!processAlive(firstPid));

        const qint64 secondPid = core.process()->processId();
        // A second wake-up right after the first falls within the four seconds shown in
        // resumeDebounce, so the same child stays.
        QVERIFY(prepareForSleep(false));
        QTest::qWait(1000);
        QCOMPARE(core.process()->processId(), secondPid);
        QCOMPARE(countEvents(readLog(m_log), "start"), 2);
        core.exitWebexe(VornWebEngineCore::StopReason::ProgramEnds);
        NativeEventFilter::setBusAddress(QString());
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("testLogind"));
    bus.kill();
    bus.waitForFinished(kWaitMs);
}

void tst_VornWebEngineCore::secondStartLinksAgain()
{
    TestCore core;
    RecordingView view;
    core.registWebShell(&view);
    startFake(core, QStringLiteral("answer"));
    QTRY_COMPARE_WITH_TIMEOUT(view.hwnds.size(), 1, kWaitMs);
    const qint64 firstPid = core.process()->processId();
    const QString firstLink = core.linkName();

    // A start while the program runs replaces both the child and the link. The new socket lies in
    // a folder of its own, and the old folder is removed.
    core.startUpWebexe(QStringLiteral("qenlora"), kFake);
    QTRY_COMPARE_WITH_TIMEOUT(view.hwnds.size(), 2, kWaitMs);
    QCOMPARE(core.state(), TestCore::State::Linked);
    QVERIFY(core.process()->processId() != firstPid);
    QVERIFY(!processAlive(firstPid));
    QVERIFY(core.linkName() != firstLink);
    QVERIFY(!QFileInfo::exists(QFileInfo(firstLink).path()));

    // The new link carries messages both ways, and nothing restarts behind it.
    core.send(0, widgetMessage(0, QStringLiteral("ping"), QStringLiteral("after")));
    QTRY_COMPARE_WITH_TIMEOUT(view.responses.size(), 1, kWaitMs);
    QVERIFY(view.responses.first().contains(QLatin1String("pong")));
    // Ending the first child was part of the new start. If it were taken for a crash, another
    // restart would follow within this time and make a third "start".
    QTest::qWait(1000);
    QCOMPARE(countEvents(readLog(m_log), "start"), 2);
    QCOMPARE(view.hwnds.size(), 2);
    const QString secondFolder = QFileInfo(core.linkName()).path();
    core.exitWebexe(VornWebEngineCore::StopReason::ProgramEnds);
    QVERIFY(!QFileInfo::exists(secondFolder));
}

// The web program may connect before the start is seen here: the link
// listens already when the start call returns.
void tst_VornWebEngineCore::linkListensBeforeTheProgramRuns()
{
    TestCore core;
    startFake(core, QStringLiteral("silent"));
    // No event loop runs between the start and this connection, so the link must have been opened
    // within the start call itself.
    QLocalSocket early;
    early.connectToServer(core.linkName());
    QVERIFY2(early.waitForConnected(kWaitMs), qPrintable(early.errorString()));
    core.exitWebexe(VornWebEngineCore::StopReason::ProgramEnds);
}

void tst_VornWebEngineCore::staleLinkFoldersAreRemoved()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QDir dir(tmp.path());
    const qint64 gone = endedPid();
    QVERIFY(gone > 0 && !processAlive(gone));
    // The shape of our folder names: server name, pid, then a random part.
    const QString dead = QStringLiteral("qenlora-%1-").arg(gone);
    // The pid in a name says nothing: an owner in another pid namespace that
    // shares this folder looks gone. Only a held lock counts.
    const QString other = QStringLiteral("qenlora-%1-").arg(::getppid());
    // Makes one candidate for the sweep. By default it has a free lock; the cases below each
    // change one thing about it. The mode is set by hand because mkdir() leaves it to the umask.
    const auto folder = [&](const QString &name, bool withSocket, bool withLock = true) {
        QVERIFY(dir.mkdir(name));
        QVERIFY(QFile::setPermissions(dir.filePath(name), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                                | QFileDevice::ExeOwner));
        if (withSocket)
            QVERIFY(leaveSocket(dir.filePath(name + "/qenlora")));
        if (withLock)
            QCOMPARE(leaveLock(dir.filePath(name), false), 0);
    };
    folder(dead + "Ab12cD", true);          // its listener gone, its lock free: removed
    folder(other + "Ef34gH", true);         // a visible pid, but the lock is free: removed
    folder(dead + "Ij56kL", true);          // holds more than our socket
    QVERIFY(writeMarker(dir.filePath(dead + "Ij56kL/notes")));
    folder(dead + "Gh78iJ", true, false);   // no lock yet: being made
    // Without a pid the name does not have our shape, so the folder stays although its lock is
    // free.
    folder(QStringLiteral("qenlora-Mn78oP"), true); // names no process
    folder(QStringLiteral("other-%1-Qr90sT").arg(gone), true);
    // The link made next has a name that fits and leads here. A sweep that followed it would empty
    // a folder that is not a link folder.
    folder(QStringLiteral("target"), true);
    QVERIFY(QFile::link(dir.filePath("target"), dir.filePath(dead + "Uv12wX"))); // a link, not a folder
    // A live owner whose pid we cannot see: it listens and holds its lock.
    const QString live = dead + "Kl90mN";
    folder(live, false, false);
    const int liveSocket = leaveSocket(dir.filePath(live + "/qenlora"), true);
    QVERIFY(liveSocket > 0);
    // Held until it is closed below. The pid in the name is that of an ended process, so the lock
    // alone protects this folder.
    const int liveLock = leaveLock(dir.filePath(live), true);
    QVERIFY(liveLock > 0);
    // Giving a folder to another user needs root, so this case and its check are left out
    // otherwise.
    const bool root = ::geteuid() == 0;
    if (root) {
        folder(dead + "Yz34aB", true);      // another user's
        QCOMPARE(::chown(QFile::encodeName(dir.filePath(dead + "Yz34aB")).constData(), 65534, 65534), 0);
    }

    // Ab12cD and Ef34gH: the name fits, the folder is ours, the lock is free and there is nothing
    // else inside. The others each fail one of these.
    QCOMPARE(TestCore::removeStaleLinkFolders(tmp.path(), QStringLiteral("qenlora")), 2);
    QVERIFY(!QFileInfo::exists(dir.filePath(dead + "Ab12cD")));
    QVERIFY(!QFileInfo::exists(dir.filePath(other + "Ef34gH")));
    // The extra file must survive, and so must the sockets below: a folder that is kept is kept
    // whole.
    QVERIFY(QFileInfo::exists(dir.filePath(dead + "Ij56kL/notes")));
    QVERIFY(QFileInfo::exists(dir.filePath(dead + "Gh78iJ/qenlora")));
    QVERIFY(QFileInfo::exists(dir.filePath("qenlora-Mn78oP/qenlora")));
    QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("other-%1-Qr90sT/qenlora").arg(gone))));
    QVERIFY(QFileInfo(dir.filePath(dead + "Uv12wX")).isSymLink());
    QVERIFY(QFileInfo::exists(dir.filePath("target/qenlora")));
    if (root)
        QVERIFY(QFileInfo::exists(dir.filePath(dead + "Yz34aB/qenlora")));
    QVERIFY(socketAnswers(dir.filePath(live + "/qenlora")));
    QVERIFY(QFileInfo::exists(dir.filePath(live + "/") + VornWebEngineCore::kLinkLockName));
    // Once that owner has gone, its folder goes too.
    ::close(liveLock);
    ::close(liveSocket);
    QVERIFY(!socketAnswers(dir.filePath(live + "/qenlora")));
    // Of the folders left over, this is the one whose state has changed, hence exactly 1.
    QCOMPARE(TestCore::removeStaleLinkFolders(tmp.path(), QStringLiteral("qenlora")), 1);
    QVERIFY(!QFileInfo::exists(dir.filePath(live)));

    // At start-up: a folder left by a killed run goes, the new one is ours.
    folder(dead + "Cd56eF", true);
    // The core makes its folder in the temporary directory, so pointing TMPDIR at the test folder
    // brings the old folder and the new one together.
    const QByteArray savedTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(tmp.path()));
    {
        TestCore core;
        RecordingView view;
        core.registWebShell(&view);
        startFake(core, QStringLiteral("answer"));
        QTRY_COMPARE_WITH_TIMEOUT(view.hwnds.size(), 1, kWaitMs);
        // The sweep is part of the start, so the old folder is gone by the time the view has its
        // window.
        QVERIFY(!QFileInfo::exists(dir.filePath(dead + "Cd56eF")));
        const QString mine = QFileInfo(QFileInfo(core.linkName()).path()).fileName();
        // The pid in the name is that of the process that owns the link, here the test, not that
        // of the web program.
        QVERIFY2(mine.startsWith(QStringLiteral("qenlora-%1-").arg(QCoreApplication::applicationPid())), qPrintable(mine));
        QCOMPARE(QFileInfo(core.linkName()).path(), dir.filePath(mine));
        // Our own running folder holds its lock: a sweep meanwhile keeps it.
        QCOMPARE(TestCore::removeStaleLinkFolders(tmp.path(), QStringLiteral("qenlora")), 0);
        QVERIFY(QFileInfo::exists(core.linkName()));
        core.exitWebexe(VornWebEngineCore::StopReason::ProgramEnds);
    }
    // A null value means the variable was not set at all, which differs from set but empty; the
    // two are restored differently.
    if (savedTmp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", savedTmp);
}

void tst_VornWebEngineCore::oddLockKeepsItsFolder_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("fifo") << QStringLiteral("fifo");
    QTest::newRow("folder") << QStringLiteral("folder");
    QTest::newRow("link to a free lock") << QStringLiteral("link");
}

// A lock that is not a regular file was not made by us: the sweep neither
// waits on it nor takes the folder.
void tst_VornWebEngineCore::oddLockKeepsItsFolder()
{
    QFETCH(QString, kind);
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QDir dir(tmp.path());
    // Apart from its lock the folder looks fit for removal: an ended pid and a dead socket. The
    // lock alone must decide.
    const QString name = QStringLiteral("qenlora-%1-Ab12cD").arg(endedPid());
    QVERIFY(dir.mkdir(name));
    QVERIFY(leaveSocket(dir.filePath(name + "/qenlora")));
    const QByteArray lock = QFile::encodeName(dir.filePath(name + "/") + VornWebEngineCore::kLinkLockName);
    if (kind == QLatin1String("fifo")) {
        // A plain open() of a fifo for reading blocks until someone opens it for writing, which
        // could hang a sweep for good.
        QCOMPARE(::mkfifo(lock.constData(), 0600), 0);
    } else if (kind == QLatin1String("folder")) {
        QCOMPARE(::mkdir(lock.constData(), 0700), 0);
    } else {
        // A genuine free lock outside the folder, with a link to it in the lock's place. A sweep
        // that followed the link would find it free and remove the folder.
        QCOMPARE(leaveLock(tmp.path(), false), 0);
        QVERIFY(QFile::link(dir.filePath(VornWebEngineCore::kLinkLockName), QFile::decodeName(lock)));
    }

    // -1 means that the sweep is still running. It runs in a thread of its own so that, if it
    // blocks, this one can notice and end the test.
    std::atomic<int> removed{-1};
    std::thread sweep([&] { removed = TestCore::removeStaleLinkFolders(tmp.path(), QStringLiteral("qenlora")); });
    QElapsedTimer waited;
    waited.start();
    while (removed < 0 && waited.elapsed() < kWaitMs)
        QThread::msleep(10);
    // Noted before the rescue below, so a sweep that returns only because of it still fails the
    // test.
    const bool returned = removed >= 0;
    // With O_NONBLOCK, opening the fifo for writing succeeds only if a reader is waiting and fails
    // at once otherwise, so this cannot get stuck itself.
    if (!returned) {
        // Let a sweep stuck in open() go, so the test ends and says so.
        const int writer = ::open(lock.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0)
            ::close(writer);
    }
    // Joined before the checks: they return on failure, and destroying a thread that is still
    // joinable ends the whole program.
    sweep.join();
    QVERIFY2(returned, "the sweep did not return");
    QCOMPARE(removed.load(), 0);
    QVERIFY(QFileInfo::exists(dir.filePath(name + "/qenlora")));
    // exists() follows links, so the second test also accepts a link whose target is gone.
    QVERIFY(QFileInfo::exists(QFile::decodeName(lock)) || QFileInfo(QFile::decodeName(lock)).isSymLink());
}

QTEST_MAIN(tst_VornWebEngineCore)
#include "tst_vornwebenginecore.moc"
