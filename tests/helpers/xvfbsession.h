#pragma once

// A private X server for tests of real windows: Xvfb on a free display with
// the openbox window manager, and the X tools the tests drive it with
// (xdotool for windows and keys, ImageMagick import/compare for pixels).
// Every wait is bounded. Header-only; include with
// ${PROJECT_SOURCE_DIR}/tests/helpers on the path.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QSize>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QThread>

#include <memory>

class XvfbSession
{
public:
    // Bounds that hold on a machine with twice as many runnable tasks as
    // cores (a full build beside the tests): Xvfb and openbox then take
    // seconds, not milliseconds, to come up.
    static constexpr int kStartTimeoutMs = 30000;
    static constexpr int kWindowManagerTimeoutMs = 60000;
    static constexpr int kWindowManagerAttempts = 3;
    // A window a test started, mapped on the screen.
    static constexpr int kWindowTimeoutMs = 60000;
    static constexpr int kToolTimeoutMs = 15000;

    struct Result
    {
        int exitCode = -1;
        QByteArray out;
        QByteArray err;
        bool ok() const { return exitCode == 0; }
    };

    XvfbSession() = default;
    ~XvfbSession() { stop(); }
    XvfbSession(const XvfbSession &) = delete;
    XvfbSession &operator=(const XvfbSession &) = delete;

    // The X programs this fixture needs; empty when all are installed.
    static QStringList missingTools()
    {
        QStringList missing;
        for (const char *tool : {"Xvfb", "openbox", "xdotool", "import", "compare", "convert", "xprop"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                missing << QString::fromLatin1(tool);
        }
        return missing;
    }

    bool start(const QSize &screen, bool withWindowManager = true)
    {
        // Xvfb picks a free display itself and names it on the given
        // descriptor, so tests running side by side never share one.
        m_xvfb = std::make_unique<QProcess>();
        m_xvfb->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_xvfb->start(QStringLiteral("Xvfb"),
                      {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                       QStringLiteral("%1x%2x24").arg(screen.width()).arg(screen.height()),
                       QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                       // Without it the server resets whenever its last client
                       // leaves, as the xprop probe below does: a client that
                       // connects during the reset is turned away.
                       QStringLiteral("-noreset"),
                       // No key repeats: on a busy machine the tool that types
                       // a key may be held between its press and its release
                       // past the repeat delay, and a repeated Alt+F4 then
                       // closes the box the first one opened.
                       QStringLiteral("-r")});
        if (!m_xvfb->waitForStarted(kStartTimeoutMs)) {
            m_error = QStringLiteral("Xvfb did not start");
            return false;
        }
        QByteArray number;
        waitUntil(
            [this, &number] {
                m_xvfb->waitForReadyRead(100);
                number += m_xvfb->readAllStandardOutput();
                return number.contains('\n') || m_xvfb->state() == QProcess::NotRunning;
            },
            kStartTimeoutMs);
        bool isNumber = false;
        const int display = number.trimmed().toInt(&isNumber);
        if (!isNumber) {
            m_error = QStringLiteral("Xvfb named no display");
            return false;
        }
        m_display = QStringLiteral(":%1").arg(display);
        if (!waitUntil([this] { return run(QStringLiteral("xprop"), {QStringLiteral("-root")}, kToolTimeoutMs).ok(); },
                       kStartTimeoutMs)) {
            m_error = QStringLiteral("Xvfb does not answer");
            return false;
        }
        if (withWindowManager) {
            // On a loaded machine openbox has been seen to end at once,
            // saying nothing; it is then started again.
            for (int attempt = 1; attempt <= kWindowManagerAttempts; ++attempt) {
                const WmStart outcome = startWindowManager(display);
                if (outcome == WmStart::Managed)
                    break;
                if (outcome == WmStart::Hung || attempt == kWindowManagerAttempts) {
                    m_error += QStringLiteral(" (start %1 of %2)").arg(attempt).arg(kWindowManagerAttempts);
                    return false;
                }
            }
        }
        return true;
    }

    void stop()
    {
        for (std::unique_ptr<QProcess> *p : {&m_wm, &m_xvfb}) {
            if (*p && (*p)->state() != QProcess::NotRunning) {
                (*p)->terminate();
                if (!(*p)->waitForFinished(3000)) {
                    (*p)->kill();
                    (*p)->waitForFinished(3000);
                }
            }
            p->reset();
        }
        if (!m_wmLog.isEmpty())
            QFile::remove(m_wmLog);
        m_wmLog.clear();
        m_display.clear();
    }

    QString display() const { return m_display; }
    QString errorString() const { return m_error; }

    // The environment of a program shown on this server (xcb, not offscreen).
    QProcessEnvironment environment(QProcessEnvironment env = QProcessEnvironment::systemEnvironment()) const
    {
        env.insert(QStringLiteral("DISPLAY"), m_display);
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // No program under test draws with OpenGL, and the GLX integration
        // leaks from a module unloaded before the leak check can name it.
        env.insert(QStringLiteral("QT_XCB_GL_INTEGRATION"), QStringLiteral("none"));
        return env;
    }

    // Runs an X tool on this display and waits for it, within a bound.
    Result run(const QString &program, const QStringList &args, int timeoutMs = kToolTimeoutMs) const
    {
        Result result;
        QProcess p;
        p.setProcessEnvironment(environment());
        p.start(program, args);
        if (!p.waitForFinished(timeoutMs)) {
            p.kill();
            p.waitForFinished(2000);
            return result;
        }
        result.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        result.out = p.readAllStandardOutput();
        result.err = p.readAllStandardError();
        return result;
    }

    // Visible windows whose name matches `name` (a regular expression).
    QStringList findWindows(const QString &name) const
    {
        const Result r = run(QStringLiteral("xdotool"),
                             {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), name});
        return QString::fromLatin1(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    QStringList waitForWindows(const QString &name, int timeoutMs) const
    {
        QStringList ids;
        waitUntil([&] { return !(ids = findWindows(name)).isEmpty(); }, timeoutMs);
        return ids;
    }

    // A window id as xprop writes it (hex), from xdotool's decimal one.
    static QString hexId(const QString &decimalId)
    {
        return QStringLiteral("0x%1").arg(decimalId.toULongLong(), 0, 16);
    }

    // Waits until the window manager stacks window upper above window lower
    // (xdotool ids); order is the last stacking list read, for a failure.
    bool waitUntilStackedAbove(const QString &upper, const QString &lower, int timeoutMs, QString *order) const
    {
        return waitUntil(
            [&] {
                *order = QString::fromLatin1(
                    run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")}).out);
                const int lowerAt = order->indexOf(hexId(lower));
                return lowerAt >= 0 && order->indexOf(hexId(upper)) > lowerAt;
            },
            timeoutMs);
    }

    // The window's frame-less geometry on the screen, as xdotool reports it.
    QRect windowGeometry(const QString &id) const
    {
        const Result r = run(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id});
        int x = 0, y = 0, w = -1, h = -1;
        for (const QByteArray &line : r.out.split('\n')) {
            const QList<QByteArray> kv = line.split('=');
            if (kv.size() != 2)
                continue;
            if (kv[0] == "X")
                x = kv[1].toInt();
            else if (kv[0] == "Y")
                y = kv[1].toInt();
            else if (kv[0] == "WIDTH")
                w = kv[1].toInt();
            else if (kv[0] == "HEIGHT")
                h = kv[1].toInt();
        }
        return w < 0 ? QRect() : QRect(x, y, w, h);
    }

    bool key(const QString &windowId, const QString &keys) const
    {
        if (!run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), windowId}, 5000)
                 .ok())
            run(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), windowId}, 5000);
        return run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys}).ok();
    }

    // A picture of the whole screen (or of one window) in `path`.
    bool screenshot(const QString &path, const QString &windowId = QStringLiteral("root")) const
    {
        return run(QStringLiteral("import"), {QStringLiteral("-window"), windowId, path}).ok();
    }

    // Pixels that differ by more than `fuzzPercent` between two pictures of
    // the same size, after painting `masks` black in both; -1 when the tool
    // failed (different sizes, unreadable file). Writes the masked copies and
    // a difference picture beside `actual`.
    static qint64 differingPixels(const QString &expected, const QString &actual, double fuzzPercent,
                                  const QList<QRect> &masks = {})
    {
        auto masked = [&masks](const QString &in, const QString &out) {
            QStringList args{in, QStringLiteral("-fill"), QStringLiteral("black")};
            for (const QRect &r : masks) {
                args << QStringLiteral("-draw")
                     << QStringLiteral("rectangle %1,%2 %3,%4").arg(r.left()).arg(r.top()).arg(r.right()).arg(r.bottom());
            }
            args << out;
            QProcess p;
            p.start(QStringLiteral("convert"), args);
            return p.waitForFinished(kToolTimeoutMs) && p.exitCode() == 0;
        };
        const QString base = QFileInfo(actual).absolutePath() + QLatin1Char('/') + QFileInfo(actual).completeBaseName();
        const QString a = base + QStringLiteral(".expected-masked.png");
        const QString b = base + QStringLiteral(".actual-masked.png");
        if (!masked(expected, a) || !masked(actual, b))
            return -1;
        QProcess p;
        p.start(QStringLiteral("compare"), {QStringLiteral("-metric"), QStringLiteral("AE"), QStringLiteral("-fuzz"),
                                            QStringLiteral("%1%").arg(fuzzPercent), a, b, base + QStringLiteral(".diff.png")});
        if (!p.waitForFinished(kToolTimeoutMs) || p.exitCode() > 1)
            return -1;
        // compare prints the count on standard error.
        bool ok = false;
        const qint64 n = QString::fromLatin1(p.readAllStandardError()).trimmed().section(QLatin1Char(' '), 0, 0).toDouble(&ok);
        return ok ? n : -1;
    }

    template <typename Pred>
    static bool waitUntil(Pred pred, int timeoutMs)
    {
        QElapsedTimer t;
        t.start();
        while (!pred()) {
            if (t.elapsed() > timeoutMs)
                return false;
            QThread::msleep(50);
        }
        return true;
    }

private:
    enum class WmStart { Managed, Ended, Hung };

    WmStart startWindowManager(int display)
    {
        m_wm = std::make_unique<QProcess>();
        m_wm->setProcessEnvironment(environment());
        // Kept for the error message: a window manager that never takes
        // the screen usually says why, and openbox says it on standard output.
        m_wmLog = QDir::temp().filePath(
            QStringLiteral("openbox-%1-%2.log").arg(QCoreApplication::applicationPid()).arg(display));
        m_wm->setProcessChannelMode(QProcess::MergedChannels);
        m_wm->setStandardOutputFile(m_wmLog);
        m_wm->start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        // No event loop runs here, so the end of the process is only seen
        // when asked for.
        auto ended = [this] { return m_wm->state() == QProcess::NotRunning || m_wm->waitForFinished(0); };
        // openbox names itself on the root window (_NET_SUPPORTING_WM_CHECK)
        // early in its start, before it serves map requests: a window
        // mapped then is never shown (seen on a busy machine, about one
        // start in twelve). The client list comes once it has taken
        // over the windows already there, and from then on it serves.
        Result probe;
        const bool managed = waitUntil(
            [&] {
                if (ended())
                    return true;
                probe = run(QStringLiteral("xprop"),
                            {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK"),
                             QStringLiteral("_NET_CLIENT_LIST")},
                            kToolTimeoutMs);
                return probe.out.contains("_NET_SUPPORTING_WM_CHECK(WINDOW): window id")
                    && probe.out.contains("_NET_CLIENT_LIST(WINDOW)");
            },
            kWindowManagerTimeoutMs);
        const bool hasEnded = ended();
        if (managed && !hasEnded)
            return WmStart::Managed;
        m_error = hasEnded
            ? QStringLiteral("openbox ended (%1 %2) before taking the screen")
                  .arg(m_wm->exitStatus() == QProcess::CrashExit ? QStringLiteral("crashed, signal")
                                                                 : QStringLiteral("exit code"))
                  .arg(m_wm->exitCode())
            : QStringLiteral("openbox did not take the screen within %1 s (openbox %2; last xprop: exit %3, %4)")
                  .arg(kWindowManagerTimeoutMs / 1000)
                  .arg(processState(m_wm->processId()))
                  .arg(probe.exitCode)
                  .arg(QString::fromLocal8Bit(probe.out + probe.err).simplified().left(200));
        QFile log(m_wmLog);
        if (log.open(QIODevice::ReadOnly))
            m_error += QStringLiteral("; openbox said: ") + QString::fromLocal8Bit(log.read(2000)).simplified();
        log.close();
        QFile::remove(m_wmLog);
        if (!hasEnded) {
            m_wm->kill();
            m_wm->waitForFinished(3000);
        }
        return hasEnded ? WmStart::Ended : WmStart::Hung;
    }

    // The kernel's view of a process that does not answer: its state and
    // where it waits.
    static QString processState(qint64 pid)
    {
        QString state;
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : status.readAll().split('\n'))
                if (line.startsWith("State:"))
                    state = QString::fromLatin1(line.mid(6)).simplified();
        }
        QFile wchan(QStringLiteral("/proc/%1/wchan").arg(pid));
        if (wchan.open(QIODevice::ReadOnly))
            state += QStringLiteral(", waiting in ") + QString::fromLatin1(wchan.readAll());
        return state.isEmpty() ? QStringLiteral("gone") : state;
    }

    std::unique_ptr<QProcess> m_xvfb;
    std::unique_ptr<QProcess> m_wm;
    QString m_display;
    QString m_error;
    QString m_wmLog;
};
