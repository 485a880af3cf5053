#pragma once

// Running the real program on a private X server from a folder of its own.
// Header-only; include with ${PROJECT_SOURCE_DIR}/tests/helpers on the path.

#include "pixelchecks.h"
#include "xvfbsession.h"

#include <csignal>
#include <sys/types.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QSize>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

// The bounds and quote-link commands the tests of the running program share:
// a window showing, a wait at the quote peer, the program's own exit, and
// the log-in and kick-out frames the peer sees and sends.
namespace ProgramTest {
constexpr int kWindowTimeoutMs = XvfbSession::kWindowTimeoutMs;
constexpr int kPeerTimeoutMs = 30000;
constexpr int kExitTimeoutMs = 30000;
constexpr int kLoginCmd = 1001;
constexpr int kKickCmd = 1003;
} // namespace ProgramTest

// For a window test's initTestCase: empty when the X programs the tests
// need are installed, else which are missing and how to get them.
inline QString missingWindowTools()
{
    const QStringList missing = XvfbSession::missingTools();
    return missing.isEmpty() ? QString()
                             : QStringLiteral("missing (scripts/install-deps.sh): ") + missing.join(QLatin1Char(' '));
}

// The program's environment on this display, with private user folders below
// root (home/, runtime/) and the login dialog answered unseen.
inline QProcessEnvironment programEnvironment(const XvfbSession &x, const QString &root)
{
    QProcessEnvironment env = x.environment();
    env.insert(QStringLiteral("HOME"), root + QStringLiteral("/home"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + QStringLiteral("/runtime"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/home/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/home/.local/share"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), root + QStringLiteral("/home/.cache"));
    env.insert(QStringLiteral("TARVO_LOGIN_ANSWER"), QStringLiteral("account"));
    // The tests run as root, where the web engine's sandbox cannot start.
    env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    // The program's own exit code is under test, not the leak checker's.
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    return env;
}

// The program's main window: its largest visible window at least 1000 px
// wide; empty when none shows within the bound.
inline QString programMainWindow(const XvfbSession &x, qint64 pid, int timeoutMs = XvfbSession::kWindowTimeoutMs)
{
    QString found;
    XvfbSession::waitUntil(
        [&] {
            const XvfbSession::Result r = x.run(QStringLiteral("xdotool"),
                                                {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                 QStringLiteral("--pid"), QString::number(pid)});
            int best = 0;
            for (const QString &id : QString::fromLatin1(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
                const QRect g = x.windowGeometry(id);
                if (g.width() * g.height() > best && g.width() >= 1000) {
                    best = g.width() * g.height();
                    found = id;
                }
            }
            return !found.isEmpty();
        },
        timeoutMs);
    return found;
}

// Picks entry (0 = first) of the main window's title-bar menu number menu
// (0 = 系统) with the keyboard, as a user without a mouse would. centre is a
// point of the window that holds no control: a click there makes the window
// the active one.
inline bool pickMenuEntry(const XvfbSession &x, const QString &window, const QPoint &centre, int menu, int entry)
{
    x.run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--window"), window,
                                      QString::number(centre.x()), QString::number(centre.y()), QStringLiteral("click"),
                                      QStringLiteral("1")});
    QStringList keys{QStringLiteral("alt")};
    for (int i = 0; i < menu; ++i)
        keys << QStringLiteral("Right");
    keys << QStringLiteral("Down");
    for (int i = 0; i < entry; ++i)
        keys << QStringLiteral("Down");
    keys << QStringLiteral("Return");
    for (const QString &key : keys) {
        if (!x.key(window, key))
            return false;
        QTest::qWait(150);
    }
    return true;
}

// A stand-in for the desktop's opener (xdg-open in folder, put first on the
// program's PATH): it notes what the program asks it to open, one line each
// in noted, and opens nothing. With heldUntil it keeps running, as a browser
// would with the address on its command line, until that file exists (at
// most a minute).
inline bool writeOpener(const QString &folder, const QString &noted, const QString &heldUntil = QString())
{
    QDir().mkpath(folder);
    QFile opener(folder + QStringLiteral("/xdg-open"));
    if (!opener.open(QIODevice::WriteOnly))
        return false;
    QByteArray script = "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + noted.toUtf8() + "'\n";
    if (!heldUntil.isEmpty())
        script += "i=0\nwhile [ ! -e '" + heldUntil.toUtf8() + "' ] && [ $i -lt 600 ]; do sleep 0.1; i=$((i+1)); done\n";
    opener.write(script);
    opener.close();
    return opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// What a file of the run holds (the program's output, its logs); empty when
// it cannot be read.
inline QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Starts the program copied below root (bin/Tarvo) there, with env; its
// output is added to root/<logs>.out and <logs>.err. False when it did not
// start.
inline bool startTarvo(QProcess &p, const QString &root, const QProcessEnvironment &env,
                       const QString &logs = QStringLiteral("program"))
{
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(root);
    p.setStandardOutputFile(root + QLatin1Char('/') + logs + QStringLiteral(".out"), QIODevice::Append);
    p.setStandardErrorFile(root + QLatin1Char('/') + logs + QStringLiteral(".err"), QIODevice::Append);
    p.start(root + QStringLiteral("/bin/Tarvo"), QStringList());
    return p.waitForStarted(10000);
}

// Presses Escape in the window and waits until no window named `title` (a
// regular expression) shows.
inline bool closeWithEscape(const XvfbSession &x, const QString &window, const QString &title)
{
    return x.key(window, QStringLiteral("Escape"))
        && XvfbSession::waitUntil([&] { return x.findWindows(title).isEmpty(); }, XvfbSession::kWindowTimeoutMs);
}

// Waits until the window, shot into shotPath, shows more than minColours
// colours: drawn, not a blank frame.
inline bool waitUntilPainted(const XvfbSession &x, const QString &window, const QString &shotPath, int minColours,
                             int timeoutMs)
{
    return XvfbSession::waitUntil(
        [&] {
            if (!x.screenshot(shotPath, window))
                return false;
            const QImage shot(shotPath);
            return PixelChecks::colourCount(shot, shot.rect()) > minColours;
        },
        timeoutMs);
}

// Waits until two pictures of the window in a row, shot into shotPath, show
// area (the whole picture when null) alike but for at most `noise` pixels
// that differ as an eye sees it (a caret's blink): drawn, and holding still.
inline bool waitUntilSettled(const XvfbSession &x, const QString &window, const QString &shotPath, int timeoutMs,
                             const QRect &area = QRect(), int noise = 0)
{
    QImage last;
    return XvfbSession::waitUntil(
        [&] {
            if (!x.screenshot(shotPath, window))
                return false;
            const QImage shot(shotPath);
            const QRect r = area.isNull() ? shot.rect() : area & shot.rect();
            const bool still = !last.isNull() && last.size() == shot.size()
                && PixelChecks::visiblyDiffering(last, shot, r) <= noise;
            last = shot;
            return still;
        },
        timeoutMs);
}

// Asks a running program to end as the system would (SIGTERM), and kills it
// when it has not ended within the bound.
inline void endProgram(QProcess &p, int timeoutMs = 30000)
{
    if (p.state() == QProcess::NotRunning)
        return;
    ::kill(pid_t(p.processId()), SIGTERM);
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(5000);
    }
}

// Starts x at 1920 x 1080, then the program copied below root on it with
// programEnvironment() and the entries of more, and waits for its main
// window. The main window; empty, with *failed saying why, when any step
// failed.
inline QString startOnScreen(XvfbSession &x, QProcess &program, const QString &root, QString *failed,
                             const QProcessEnvironment &more = QProcessEnvironment())
{
    if (!x.start(QSize(1920, 1080))) {
        *failed = x.errorString();
        return {};
    }
    QProcessEnvironment env = programEnvironment(x, root);
    for (const QString &name : more.keys())
        env.insert(name, more.value(name));
    if (!startTarvo(program, root, env)) {
        *failed = program.errorString();
        return {};
    }
    const QString main = programMainWindow(x, program.processId());
    if (main.isEmpty())
        *failed = QStringLiteral("no main window");
    return main;
}

// VORN_KEEP_SHOTS=1 keeps a run's folder (its pictures, the program's
// folders) for a look; what says what it holds.
inline void keepIfAsked(QTemporaryDir &dir, const char *what = "pictures")
{
    if (qEnvironmentVariableIsSet("VORN_KEEP_SHOTS")) {
        dir.setAutoRemove(false);
        qWarning("%s kept in %s", what, qPrintable(dir.path()));
    }
}

// For a test function's cleanup: ends its program, when there is one, and
// keeps its folder for a look after a failure or when VORN_KEEP_TEST_FILES
// asks (the screenshots).
inline void endTestRun(QProcess *program, QTemporaryDir &dir, int exitTimeoutMs)
{
    if (program)
        endProgram(*program, exitTimeoutMs);
    if (QTest::currentTestFailed() || qEnvironmentVariableIsSet("VORN_KEEP_TEST_FILES")) {
        dir.setAutoRemove(false);
        qWarning("files kept in %s", qPrintable(dir.path()));
    }
}
