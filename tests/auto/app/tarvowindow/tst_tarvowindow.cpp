// The program's windows on a private X server with a window manager, fed by
// the quote peer: placement, pixels, the second start and the run command.
#include "filechecks.h"
#include "peerprogramrun.h"
#include "quotepeerprocess.h"
#include "programfolder.h"
#include "programrun.h"
#include "xvfbsession.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <sys/types.h>

using namespace ProgramTest;

namespace {

// Anti-aliasing of text may differ a little between machines.
constexpr double kFuzzPercent = 12.0;
constexpr double kMaxDifferingShare = 0.005;

const QString kReference = QStringLiteral(VORN_TEST_SOURCE_DIR "/data/mainwnd_1920x1080.png");
const QString kRunningBoxReference = QStringLiteral(VORN_TEST_SOURCE_DIR "/data/already_running_box.png");

// The run command's environment: the prepared copy below root as its build.
QProcessEnvironment runCommandEnvironment(const XvfbSession &x, const QString &root)
{
    QProcessEnvironment env = programEnvironment(x, root);
    env.insert(QStringLiteral("TARVO_BUILD_DIR"), root);
    env.insert(QStringLiteral("TARVO_SKIP_BUILD"), QStringLiteral("1"));
    return env;
}

void startRunCommand(QProcess &run, const QProcessEnvironment &env, const QString &root, const QString &logs)
{
    run.setProcessEnvironment(env);
    run.setStandardOutputFile(root + QLatin1Char('/') + logs + QStringLiteral(".out"));
    run.setStandardErrorFile(root + QLatin1Char('/') + logs + QStringLiteral(".err"));
    run.start(QStringLiteral("bash"), {QStringLiteral(VORN_SOURCE_DIR "/scripts/run.sh")});
}

// The program's main window as the run command starts it (its pid is not
// the command's), once it shows.
QString runCommandMainWindow(const XvfbSession &x)
{
    QString found;
    XvfbSession::waitUntil(
        [&] {
            const XvfbSession::Result search =
                x.run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                  QStringLiteral("--classname"), QStringLiteral("Tarvo")});
            for (const QString &id : QString::fromLatin1(search.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
                if (x.windowGeometry(id) == QRect(280, 120, 1360, 840))
                    found = id;
            }
            return !found.isEmpty();
        },
        kWindowTimeoutMs);
    return found;
}

// Which file a path names now (device and inode), to tell a replaced one.
QPair<quint64, quint64> fileIdentity(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {0, 0};
    return {quint64(info.st_dev), quint64(info.st_ino)};
}



} // namespace

class tst_TarvoWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void mainWindowPlacement_data();
    void mainWindowPlacement();
    void secondStartIsRefused();
    void runCommandServesSample();
    void secondRunCommandLeavesTheFirstAlone();
    void runCommandRefusesBesideABuild();
    void f3SwitchesToTheWatchList();
    void backButtonReturnsOverFunctionKeys();

private:
    // A copy of the program folder with its own cfg/ and a private home.
    bool prepare(QTemporaryDir &dir, quint16 port, const QByteArray &publicKey);
    void startProgram(QProcess &p, const XvfbSession &x, const QString &root, const QString &program = {});
};

void tst_TarvoWindow::initTestCase()
{
    const QStringList missing = XvfbSession::missingTools();
    if (!missing.isEmpty())
        QSKIP(qPrintable(QStringLiteral("missing: ") + missing.join(QLatin1Char(' '))));
}

bool tst_TarvoWindow::prepare(QTemporaryDir &dir, quint16 port, const QByteArray &publicKey)
{
    return dir.isValid()
        && prepareProgramFolder(dir.path(), QStringLiteral(TARVO_BINARY), QStringLiteral(WEB_PROGRAM_BINARY), port,
                                publicKey);
}

void tst_TarvoWindow::startProgram(QProcess &p, const XvfbSession &x, const QString &root, const QString &program)
{
    p.setProcessEnvironment(programEnvironment(x, root));
    p.setWorkingDirectory(root);
    p.setStandardOutputFile(root + QStringLiteral("/program.out"), QIODevice::Append);
    p.setStandardErrorFile(root + QStringLiteral("/program.err"), QIODevice::Append);
    p.start(program.isEmpty() ? root + QStringLiteral("/bin/Tarvo") : program, QStringList());
    QVERIFY2(p.waitForStarted(60000), qPrintable(p.errorString()));
}

void tst_TarvoWindow::mainWindowPlacement_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QRect>("window");
    QTest::addColumn<bool>("checkPixels");
    QTest::newRow("1920x1080") << QSize(1920, 1080) << QRect(280, 120, 1360, 840) << true;
    QTest::newRow("1366x768") << QSize(1366, 768) << QRect(0, 0, 1366, 768) << false;
}

void tst_TarvoWindow::mainWindowPlacement()
{
    QFETCH(QSize, screen);
    QFETCH(QRect, window);
    QFETCH(bool, checkPixels);

    QuotePeerProcess peer;
    QVERIFY2(peer.start(), qPrintable(peer.errorString()));
    QTemporaryDir dir;
    QVERIFY(prepare(dir, peer.port(), peer.publicKeyPem()));
    XvfbSession x;
    QVERIFY2(x.start(screen), qPrintable(x.errorString()));

    QProcess program;
    startProgram(program, x, dir.path());
    const QString id = programMainWindow(x, program.processId());
    QVERIFY2(!id.isEmpty(), "no main window");
    // The peer saw the client's first connect, its log-in and its heartbeats.
    QVERIFY(peer.waitForFrame(-1, 100, kPeerTimeoutMs));
    QVERIFY(peer.waitForFrame(-1, 1001, kPeerTimeoutMs));
    QVERIFY(peer.waitForFrame(-1, 0, kPeerTimeoutMs));
    QTRY_COMPARE_WITH_TIMEOUT(x.windowGeometry(id), window, 10000);

    if (checkPixels) {
        // Left out: what changes by itself (the status bar's indexes, its
        // motion strip and its clock).
        const QList<QRect> masks = StillWindow::selfChanging(window.size(), false);
        // The first paints done: the window but for those holds still.
        const QString shot = dir.filePath(QStringLiteral("mainwnd.png"));
        const QRect aboveBar(0, 0, window.width(), StillWindow::statusBar(window.size()).top());
        QVERIFY(waitUntilPainted(x, id, shot, 4, kWindowTimeoutMs)
                && waitUntilSettled(x, id, shot, kWindowTimeoutMs, aboveBar));
        QCOMPARE(QImage(shot).size(), window.size());
        // A deliberate change of the window's looks: VORN_UPDATE_REFERENCE=1
        // writes the new picture, to be looked at and committed.
        if (qEnvironmentVariableIntValue("VORN_UPDATE_REFERENCE")) {
            QFile::remove(kReference);
            QVERIFY(QFile::copy(shot, kReference));
            qWarning("reference picture written: %s", qPrintable(kReference));
        }
        QVERIFY2(QFile::exists(kReference), "no reference picture; VORN_UPDATE_REFERENCE=1 writes one");
        const qint64 differing = XvfbSession::differingPixels(kReference, shot, kFuzzPercent, masks);
        QVERIFY2(differing >= 0, "compare failed");
        QVERIFY2(differing <= qint64(kMaxDifferingShare * window.width() * window.height()),
                 qPrintable(QStringLiteral("%1 pixels differ; see %2").arg(differing).arg(dir.path())));
    }
    endProgram(program, kExitTimeoutMs);
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
}

void tst_TarvoWindow::secondStartIsRefused()
{
    QTemporaryDir dir;
    QVERIFY(prepare(dir, 0, {}));
    XvfbSession x;
    QVERIFY2(x.start(QSize(1920, 1080)), qPrintable(x.errorString()));

    QProcess first;
    startProgram(first, x, dir.path());
    QVERIFY2(!programMainWindow(x, first.processId()).isEmpty(), "no main window");

    QProcess second;
    startProgram(second, x, dir.path());
    const QStringList boxes = x.waitForWindows(QStringLiteral("^提示$"), kWindowTimeoutMs);
    QCOMPARE(boxes.size(), 1);
    QVERIFY(x.key(boxes.first(), QStringLiteral("Return")));
    QVERIFY(second.waitForFinished(kExitTimeoutMs));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 1);

    // The second asked the first before it said so: what it did to the
    // first is done by now.
    QCOMPARE(first.state(), QProcess::Running);
    QVERIFY(!programMainWindow(x, first.processId()).isEmpty());
    endProgram(first, kExitTimeoutMs);
    QCOMPARE(first.exitCode(), 0);
}

void tst_TarvoWindow::runCommandServesSample()
{
    QTemporaryDir dir;
    QVERIFY(prepare(dir, 0, {}));
    XvfbSession x;
    QVERIFY2(x.start(QSize(1920, 1080)), qPrintable(x.errorString()));

    QProcess run;
    QProcessEnvironment env = programEnvironment(x, dir.path());
    env.insert(QStringLiteral("TARVO_BUILD_DIR"), dir.path());
    env.insert(QStringLiteral("TARVO_SKIP_BUILD"), QStringLiteral("1"));
    run.setProcessEnvironment(env);
    run.setStandardOutputFile(dir.filePath(QStringLiteral("run.out")));
    run.setStandardErrorFile(dir.filePath(QStringLiteral("run.err")));
    // The usual umask: what the sample session makes is the user's own all
    // the same.
    const mode_t umaskBefore = ::umask(022);
    run.start(QStringLiteral("bash"), {QStringLiteral(VORN_SOURCE_DIR "/scripts/run.sh")});
    ::umask(umaskBefore);
    QVERIFY(run.waitForStarted(60000));

    // The run command made the sample key pair and started the peer; the
    // program logged in to it and shows its window.
    const QString peerLog = dir.filePath(QStringLiteral("sample-server/peer.log"));
    auto peerSaw = [&peerLog](const QByteArray &needle) {
        QFile f(peerLog);
        return f.open(QIODevice::ReadOnly) && f.readAll().contains(needle);
    };
    QVERIFY2(XvfbSession::waitUntil([&] { return peerSaw("\"cmd\": 1001"); }, kWindowTimeoutMs),
             qPrintable(dir.path()));
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("sample-server/server.pem"))));
    QFile pub(dir.filePath(QStringLiteral("sample-server/public.pem")));
    QFile installed(dir.filePath(QStringLiteral("bin/cfg/quoteserver_pubkey.pem")));
    QVERIFY(pub.open(QIODevice::ReadOnly) && installed.open(QIODevice::ReadOnly));
    QCOMPARE(installed.readAll(), pub.readAll());

    // The window shows once the log-in has been answered, which may be a
    // little after the server saw it.
    XvfbSession::Result search;
    QString programWindow;
    XvfbSession::waitUntil(
        [&] {
            search = x.run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                       QStringLiteral("--classname"), QStringLiteral("Tarvo")});
            for (const QString &id : QString::fromLatin1(search.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
                if (x.windowGeometry(id) == QRect(280, 120, 1360, 840))
                    programWindow = id;
            }
            return !programWindow.isEmpty();
        },
        kWindowTimeoutMs);
    QVERIFY2(!programWindow.isEmpty(), search.out.constData());
    // The link stays up: heartbeats reach the sample server.
    QVERIFY(XvfbSession::waitUntil([&] { return peerSaw("\"cmd\": 0,"); }, kPeerTimeoutMs));

    // The sample's folder, files and control pipe are the user's own, and
    // its log holds no session key, decrypted frame or log-in (whose token
    // is 32 hex digits, as the key is).
    using FileChecks::modeOf;
    using FileChecks::octal;
    const QString sample = dir.filePath(QStringLiteral("sample-server"));
    QList<QPair<QString, int>> modes = {{sample, 0700}, {sample + QStringLiteral("/chat-files"), 0700}};
    for (const QString &name : {"peer.log", "peer.err", "address", "run.lock", "peer.pid", "server.pem", "public.pem",
                                "control", "session.secret"})
        modes.append({sample + QLatin1Char('/') + name, 0600});
    // The configuration that hands the session's secret to the program too.
    for (const QString &name : {"bin/cfg/server.json", "bin/cfg/newproduct.json"})
        modes.append({dir.filePath(name), 0600});
    for (const auto &mode : modes)
        QVERIFY2(modeOf(mode.first) == mode.second,
                 qPrintable(QStringLiteral("%1: %2").arg(mode.first, octal(modeOf(mode.first)))));
    const QByteArray log = fileBytes(peerLog);
    for (const char *secret : {"aeskey", "plain_hex", "body_hex", "\"text\""})
        QVERIFY2(!log.contains(secret), secret);
    const QRegularExpressionMatch hex = QRegularExpression(QStringLiteral("[0-9a-fA-F]{32}")).match(QString::fromUtf8(log));
    QVERIFY2(!hex.hasMatch(), qPrintable(hex.captured()));

    QFile pidFile(dir.filePath(QStringLiteral("sample-server/peer.pid")));
    QVERIFY(pidFile.open(QIODevice::ReadOnly));
    const qint64 peerPid = pidFile.readAll().trimmed().toLongLong();
    QVERIFY(peerPid > 0);
    QVERIFY(QFile::exists(QStringLiteral("/proc/%1").arg(peerPid)));

    // The program ends (its window manager's close); the peer goes with it.
    const XvfbSession::Result pid = x.run(QStringLiteral("xdotool"), {QStringLiteral("getwindowpid"), programWindow});
    const qint64 programPid = pid.out.trimmed().toLongLong();
    QVERIFY(programPid > 0);
    ::kill(pid_t(programPid), SIGTERM);
    QVERIFY(run.waitForFinished(kExitTimeoutMs));
    QCOMPARE(run.exitCode(), 0);
    QVERIFY(XvfbSession::waitUntil([&] { return !QFile::exists(QStringLiteral("/proc/%1").arg(peerPid)); }, 5000));
}

// A second run command while the first one's session runs: it says that the
// program is already running and leaves the first session's sample server,
// its files and its control pipe as they are; the program's own box says
// the same in the program's looks, and Escape closes it. The first
// session's pushes still reach its program.
void tst_TarvoWindow::secondRunCommandLeavesTheFirstAlone()
{
    QTemporaryDir dir;
    QVERIFY(prepare(dir, 0, {}));
    XvfbSession x;
    QVERIFY2(x.start(QSize(1920, 1080)), qPrintable(x.errorString()));
    const QProcessEnvironment env = runCommandEnvironment(x, dir.path());
    QProcess first;
    startRunCommand(first, env, dir.path(), QStringLiteral("first"));
    QVERIFY(first.waitForStarted(60000));
    const QString peerLog = dir.filePath(QStringLiteral("sample-server/peer.log"));
    QVERIFY2(XvfbSession::waitUntil([&] { return fileBytes(peerLog).contains("\"cmd\": 1001"); }, kWindowTimeoutMs),
             qPrintable(dir.path()));
    const QString main = runCommandMainWindow(x);
    QVERIFY2(!main.isEmpty(), qPrintable(dir.path()));

    const QStringList kept{QStringLiteral("bin/cfg/server.json"), QStringLiteral("bin/cfg/newproduct.json"),
                           QStringLiteral("bin/cfg/quoteserver_pubkey.pem"), QStringLiteral("sample-server/address"),
                           QStringLiteral("sample-server/peer.pid"), QStringLiteral("sample-server/server.pem")};
    QList<QByteArray> before;
    for (const QString &file : kept)
        before << fileBytes(dir.filePath(file));
    const QString control = dir.filePath(QStringLiteral("sample-server/control"));
    const QPair<quint64, quint64> pipe = fileIdentity(control);
    QVERIFY(pipe.second != 0);
    const QByteArray logBefore = fileBytes(peerLog);
    QVERIFY(!logBefore.isEmpty());

    QProcess second;
    startRunCommand(second, env, dir.path(), QStringLiteral("second"));
    QVERIFY(second.waitForStarted(60000));
    const QStringList boxes = x.waitForWindows(QStringLiteral("^提示$"), kWindowTimeoutMs);
    QCOMPARE(boxes.size(), 1);
    // The program's own box: its frame, its title row and 确定 (in the
    // reference picture, looked at when it was taken).
    const QString shot = dir.filePath(QStringLiteral("running-box.png"));
    QVERIFY(waitUntilPainted(x, boxes.first(), shot, 10, kWindowTimeoutMs));
    QVERIFY(waitUntilSettled(x, boxes.first(), shot, kWindowTimeoutMs));
    if (qEnvironmentVariableIntValue("VORN_UPDATE_REFERENCE")) {
        QFile::remove(kRunningBoxReference);
        QVERIFY(QFile::copy(shot, kRunningBoxReference));
        qWarning("reference picture written: %s", qPrintable(kRunningBoxReference));
    }
    QVERIFY2(QFile::exists(kRunningBoxReference), "no reference picture; VORN_UPDATE_REFERENCE=1 writes one");
    QCOMPARE(QImage(shot).size(), QImage(kRunningBoxReference).size());
    const qint64 differing = XvfbSession::differingPixels(kRunningBoxReference, shot, kFuzzPercent);
    QVERIFY2(differing >= 0 && differing <= qint64(0.01 * QImage(shot).width() * QImage(shot).height()),
             qPrintable(QStringLiteral("%1 pixels differ; see %2").arg(differing).arg(shot)));
    QVERIFY(closeWithEscape(x, boxes.first(), QStringLiteral("^提示$")));
    QVERIFY(second.waitForFinished(kExitTimeoutMs));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 1);
    QVERIFY(fileBytes(dir.filePath(QStringLiteral("second.err"))).contains("already running"));

    // Nothing of the first session changed.
    for (int i = 0; i < kept.size(); ++i)
        QVERIFY2(fileBytes(dir.filePath(kept.at(i))) == before.at(i), qPrintable(kept.at(i)));
    QCOMPARE(fileIdentity(control), pipe);
    QVERIFY(fileBytes(peerLog).startsWith(logBefore));
    QCOMPARE(first.state(), QProcess::Running);

    // A push through the first session's control pipe reaches its server
    // (without a reader the pipe would not even open).
    const int logSize = fileBytes(peerLog).size();
    const QJsonObject notice{
        {"op", "send"},
        {"cmd", 5555},
        {"reply", QJsonObject{{"message", "QuoteProto.PushNotify"},
                              {"text", QStringLiteral("title: \"第二次启动之后\" alert: \"仍然送达\"")}}}};
    const QByteArray line = QJsonDocument(notice).toJson(QJsonDocument::Compact) + '\n';
    const int fd = ::open(QFile::encodeName(control).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    QVERIFY2(fd >= 0, "nobody reads the control pipe");
    const bool written = ::write(fd, line.constData(), size_t(line.size())) == line.size();
    ::close(fd);
    QVERIFY(written);
    QVERIFY2(XvfbSession::waitUntil([&] { return fileBytes(peerLog).mid(logSize).contains("\"done\""); },
                                    kPeerTimeoutMs),
             qPrintable(peerLog));

    const qint64 programPid =
        x.run(QStringLiteral("xdotool"), {QStringLiteral("getwindowpid"), main}).out.trimmed().toLongLong();
    QVERIFY(programPid > 0);
    ::kill(pid_t(programPid), SIGTERM);
    QVERIFY(first.waitForFinished(kExitTimeoutMs));
    QCOMPARE(first.exitCode(), 0);
}

// A run command while another one of the same build folder installs or
// builds (it holds the folder's lock from its start): this one says so and
// ends, and has neither installed nor built anything beside it.
void tst_TarvoWindow::runCommandRefusesBesideABuild()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString sample = dir.filePath(QStringLiteral("sample-server"));
    QVERIFY(QDir().mkpath(sample));
    const int held = ::open(QFile::encodeName(sample + QStringLiteral("/run.lock")).constData(),
                            O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    QVERIFY(held >= 0);
    QCOMPARE(::flock(held, LOCK_EX | LOCK_NB), 0);
    // A build tool that tells when it is called.
    const QString tools = dir.filePath(QStringLiteral("tools"));
    const QString called = dir.filePath(QStringLiteral("cmake-called"));
    QVERIFY(QDir().mkpath(tools));
    {
        QFile fake(tools + QStringLiteral("/cmake"));
        QVERIFY(fake.open(QIODevice::WriteOnly));
        fake.write(QStringLiteral("#!/bin/sh\ntouch '%1'\nexit 1\n").arg(called).toUtf8());
    }
    QVERIFY(QFile::setPermissions(tools + QStringLiteral("/cmake"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TARVO_BUILD_DIR"), dir.path());
    env.insert(QStringLiteral("PATH"), tools + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
    env.remove(QStringLiteral("TARVO_SKIP_BUILD"));
    run.setProcessEnvironment(env);
    run.start(QStringLiteral("bash"), {QStringLiteral(VORN_SOURCE_DIR "/scripts/run.sh")});
    QVERIFY(run.waitForFinished(kExitTimeoutMs));
    ::close(held);
    const QByteArray said = run.readAllStandardError();
    QCOMPARE(run.exitCode(), 1);
    QVERIFY2(said.contains("building"), said.constData());
    QVERIFY(!QFile::exists(called));
}

void tst_TarvoWindow::f3SwitchesToTheWatchList()
{
    QuotePeerProcess peer;
    QVERIFY2(peer.start(), qPrintable(peer.errorString()));
    QTemporaryDir dir;
    QVERIFY(prepare(dir, peer.port(), peer.publicKeyPem()));
    XvfbSession x;
    QVERIFY2(x.start(QSize(1920, 1080)), qPrintable(x.errorString()));
    QProcess program;
    startProgram(program, x, dir.path());
    const QString id = programMainWindow(x, program.processId());
    QVERIFY2(!id.isEmpty(), "no main window");
    QVERIFY(peer.waitForFrame(-1, 1001, kPeerTimeoutMs));
    QVERIFY(x.key(id, QStringLiteral("F3")));
    // The switch line reaches the crash log under the user's folders.
    const QByteArray line = QStringLiteral("切换页面 主页面:自选(1)").toUtf8();
    bool logged = false;
    XvfbSession::waitUntil(
        [&] {
            QDirIterator it(dir.filePath(QStringLiteral("home")), QDir::Files | QDir::Hidden | QDir::AllDirs | QDir::NoDotAndDotDot,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                if (!path.contains(QLatin1String("/crash/")))
                    continue;
                QFile file(path);
                if (file.open(QIODevice::ReadOnly) && file.readAll().contains(line))
                    logged = true;
            }
            return logged;
        },
        15000);
    if (!logged)
        dir.setAutoRemove(false); // left for a look
    QVERIFY2(logged, qPrintable(dir.path()));
    endProgram(program, kExitTimeoutMs);
    QCOMPARE(program.exitCode(), 0);
}

// F3, F4 and F6 as a keyboard types them, then the title bar's back button
// four times: it walks back over the pages the keys showed, to the home
// page, and a fourth press finds nothing more to go back to.
void tst_TarvoWindow::backButtonReturnsOverFunctionKeys()
{
    QuotePeerProcess peer;
    QVERIFY2(peer.start(), qPrintable(peer.errorString()));
    QTemporaryDir dir;
    QVERIFY(prepare(dir, peer.port(), peer.publicKeyPem()));
    XvfbSession x;
    QVERIFY2(x.start(QSize(1920, 1080)), qPrintable(x.errorString()));
    QProcess program;
    startProgram(program, x, dir.path());
    const QString id = programMainWindow(x, program.processId());
    QVERIFY2(!id.isEmpty(), "no main window");
    QVERIFY(peer.waitForFrame(-1, 1001, kPeerTimeoutMs));
    const QString home = dir.filePath(QStringLiteral("home"));
    const QStringList keys{QStringLiteral("自选(1)"), QStringLiteral("行情(2)"), QStringLiteral("板块(4)")};
    int step = 0;
    for (const QString &key : {QStringLiteral("F3"), QStringLiteral("F4"), QStringLiteral("F6")}) {
        QVERIFY(x.key(id, key));
        const QStringList expected = keys.mid(0, ++step);
        QVERIFY2(XvfbSession::waitUntil([&] { return crashLogPageSwitches(home) == expected; }, 15000),
                 qPrintable(crashLogPageSwitches(home).join(QLatin1Char(' '))));
    }
    // The back button: the arrow right of the user area, as the reference
    // picture shows it.
    const QPoint back(280, 20);
    const QStringList backs{QStringLiteral("行情(2)"), QStringLiteral("自选(1)"), QStringLiteral("首页(0)")};
    for (int i = 0; i < backs.size(); ++i) {
        QVERIFY(x.run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--window"), id,
                                                  QString::number(back.x()), QString::number(back.y()),
                                                  QStringLiteral("click"), QStringLiteral("1")})
                    .ok());
        const QStringList expected = keys + backs.mid(0, i + 1);
        QVERIFY2(XvfbSession::waitUntil([&] { return crashLogPageSwitches(home) == expected; }, 15000),
                 qPrintable(crashLogPageSwitches(home).join(QLatin1Char(' ')) + QLatin1Char(' ') + dir.path()));
    }
    // Nothing further back: a fourth press switches nothing. F3 after it
    // switches, and is handled after the press: by then the press's switch
    // would have been written.
    QVERIFY(x.run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--window"), id,
                                              QString::number(back.x()), QString::number(back.y()),
                                              QStringLiteral("click"), QStringLiteral("1")})
                .ok());
    QVERIFY(x.key(id, QStringLiteral("F3")));
    QVERIFY2(XvfbSession::waitUntil([&] { return crashLogPageSwitches(home).size() > keys.size() + backs.size(); }, 15000),
             qPrintable(crashLogPageSwitches(home).join(QLatin1Char(' '))));
    QCOMPARE(crashLogPageSwitches(home), keys + backs + QStringList{keys.first()});
    endProgram(program, kExitTimeoutMs);
    QCOMPARE(program.exitCode(), 0);
}

QTEST_MAIN(tst_TarvoWindow)
#include "tst_tarvowindow.moc"
