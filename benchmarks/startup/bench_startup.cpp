// Start -> main window shown and painted (mapped on the X server), for the
// program with no quote server and with the sample quote server, each as a
// ratio to a bare Qt program showing an empty QWidget, started interleaved in
// the same private X server. The login is answered by the stand-in's
// environment variable. Then the resident memory of the program (without the
// web program it starts) and of the bare program, a while after the start,
// and whether the program maps the web engine's or the GL libraries.
// Every program runs in a user's environment: the one this benchmark was
// started in, with the display and what scripts/run.sh sets, none of the
// test helpers' settings (no QT_QPA_PLATFORM, no QT_XCB_GL_INTEGRATION).
// Run by hand: ./bench_startup [rounds] [seconds before the memory reading]

#include "quotepeerprocess.h"
#include "xvfbsession.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <unistd.h>
#include <cstdio>
#include <vector>

namespace {

constexpr int kWindowTimeoutMs = 60000;

bool prepare(const QString &root, quint16 port, const QByteArray &key)
{
    const QString bin = root + QStringLiteral("/bin");
    const QString from = QFileInfo(QStringLiteral(TARVO_BINARY)).absolutePath() + QStringLiteral("/cfg");
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString to = bin + QStringLiteral("/cfg/") + QDir(from).relativeFilePath(file);
        QDir().mkpath(QFileInfo(to).absolutePath());
        QFile::copy(file, to);
    }
    QDir().mkpath(root + QStringLiteral("/home"));
    QDir().mkpath(root + QStringLiteral("/runtime"));
    QFile::setPermissions(root + QStringLiteral("/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (!QFile::copy(QStringLiteral(TARVO_BINARY), bin + QStringLiteral("/Tarvo")))
        return false;
    // What the program loads from beside itself at start: the skins and the
    // web program it launches.
    const QDir built = QFileInfo(QStringLiteral(TARVO_BINARY)).absoluteDir();
    for (const QString &name : built.entryList({QStringLiteral("theme-*.rcc")}, QDir::Files))
        QFile::copy(built.filePath(name), bin + QLatin1Char('/') + name);
    QFile::copy(QStringLiteral(WEB_PROGRAM_BINARY), bin + QLatin1Char('/') + QFileInfo(QStringLiteral(WEB_PROGRAM_BINARY)).fileName());
    if (port == 0)
        return true;
    QFile pem(bin + QStringLiteral("/cfg/quoteserver_pubkey.pem"));
    pem.open(QIODevice::WriteOnly);
    pem.write(key);
    pem.close();
    QFile cfgFile(bin + QStringLiteral("/cfg/server.json"));
    cfgFile.open(QIODevice::ReadOnly);
    QJsonObject cfg = QJsonDocument::fromJson(cfgFile.readAll()).object();
    cfgFile.close();
    cfg.insert(QStringLiteral("Data_Server"), QJsonObject{{"IP", "127.0.0.1"}, {"Port", int(port)}});
    cfgFile.open(QIODevice::WriteOnly | QIODevice::Truncate);
    return cfgFile.write(QJsonDocument(cfg).toJson()) > 0;
}

// Resident set of a process in KiB from /proc; -1 when it is gone.
qint64 residentKib(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

bool maps(qint64 pid, const QByteArray &library)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(library);
}

// As a user starts it from a terminal of the desktop on this X server.
QProcessEnvironment userEnvironment(const XvfbSession &x, const QString &root)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), x.display());
    for (const char *testOnly : {"WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "QT_XCB_GL_INTEGRATION"})
        env.remove(QString::fromLatin1(testOnly));
    env.insert(QStringLiteral("HOME"), root + QStringLiteral("/home"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + QStringLiteral("/runtime"));
    env.insert(QStringLiteral("TARVO_LOGIN_ANSWER"), QStringLiteral("account"));
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    // As the run command does when run as root: the web engine's sandbox
    // cannot start then.
    if (::geteuid() == 0)
        env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    return env;
}

// Summed resident sets of the direct children of a process (the web program).
qint64 childrenResidentKib(qint64 pid)
{
    qint64 sum = 0;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const qint64 child = entry.toLongLong(&isPid);
        if (!isPid)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(child));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // The parent pid is the second field after the parenthesised name.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.value(1).toLongLong() == pid)
            sum += std::max<qint64>(0, residentKib(child));
    }
    return sum;
}

struct Run
{
    double ms = -1;          // start -> window shown; -1 on time-out
    qint64 residentKib = -1; // after the hold, when one was asked for
    qint64 childrenKib = -1;
    bool webEngine = false;
    bool gl = false;
};

// Milliseconds from the start of `program` until a window of at least
// 1000 pixels' width of its process is viewable; with holdMs, the memory
// readings that many milliseconds later.
Run startProgram(const XvfbSession &x, const QString &program, const QString &root, int holdMs = 0)
{
    Run run;
    QProcess p;
    p.setProcessEnvironment(userEnvironment(x, root));
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    p.start(program, QStringList());
    if (!p.waitForStarted(10000))
        return run;
    while (t.elapsed() < kWindowTimeoutMs) {
        const XvfbSession::Result r = x.run(QStringLiteral("xdotool"),
                                            {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                             QStringLiteral("--pid"), QString::number(p.processId())},
                                            5000);
        bool shown = false;
        for (const QString &id : QString::fromLatin1(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            shown = shown || x.windowGeometry(id).width() >= 1000;
        if (shown) {
            run.ms = double(t.nsecsElapsed()) / 1e6;
            break;
        }
        QThread::msleep(10);
    }
    if (run.ms >= 0 && holdMs > 0) {
        QThread::msleep(holdMs);
        run.residentKib = residentKib(p.processId());
        run.childrenKib = childrenResidentKib(p.processId());
        run.webEngine = maps(p.processId(), "libQt5WebEngine");
        // Qt's GUI library always links the GL dispatch; the GLX integration
        // and the Mesa driver are what a program that draws no GL can skip.
        run.gl = maps(p.processId(), "xcb-glx-integration") || maps(p.processId(), "_dri.so");
    }
    ::kill(pid_t(p.processId()), SIGTERM);
    if (!p.waitForFinished(20000))
        p.kill();
    p.waitForFinished(5000);
    return run;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    const int holdSeconds = argc > 2 ? std::max(1, atoi(argv[2])) : 30;
    const QStringList missing = XvfbSession::missingTools();
    if (!missing.isEmpty()) {
        std::fprintf(stderr, "missing: %s\n", qPrintable(missing.join(QLatin1Char(' '))));
        return 2;
    }
    XvfbSession x;
    if (!x.start(QSize(1920, 1080))) {
        std::fprintf(stderr, "%s\n", qPrintable(x.errorString()));
        return 1;
    }
    QuotePeerProcess peer;
    if (!peer.start({QStringLiteral("--market"), QStringLiteral(VORN_SOURCE_DIR "/tests/peers/sample_market.json")})) {
        std::fprintf(stderr, "%s\n", qPrintable(peer.errorString()));
        return 1;
    }
    QTemporaryDir noServer, withPeer;
    if (!prepare(noServer.path(), 0, {}) || !prepare(withPeer.path(), peer.port(), peer.publicKeyPem())) {
        std::fprintf(stderr, "could not prepare the program folders\n");
        return 1;
    }

    std::vector<double> bare, alone, served;
    for (int round = 0; round < rounds; ++round) {
        bare.push_back(startProgram(x, QStringLiteral(BARE_BINARY), noServer.path()).ms);
        alone.push_back(startProgram(x, noServer.path() + QStringLiteral("/bin/Tarvo"), noServer.path()).ms);
        served.push_back(startProgram(x, withPeer.path() + QStringLiteral("/bin/Tarvo"), withPeer.path()).ms);
    }
    const double b = median(bare);
    std::printf("start -> main window shown, 1920x1080 Xvfb with openbox, a user's environment (median of %d)\n",
                rounds);
    std::printf("  bare Qt program, empty QWidget: %8.0f ms\n", b);
    std::printf("  Tarvo, no quote server:          %8.0f ms  = %5.2fx bare\n", median(alone), median(alone) / b);
    std::printf("  Tarvo, sample quote server:      %8.0f ms  = %5.2fx bare\n", median(served), median(served) / b);

    const Run bareMemory = startProgram(x, QStringLiteral(BARE_BINARY), noServer.path(), holdSeconds * 1000);
    const Run tarvoMemory =
        startProgram(x, withPeer.path() + QStringLiteral("/bin/Tarvo"), withPeer.path(), holdSeconds * 1000);
    std::printf("resident memory %d s after start (sample quote server), a user's environment\n", holdSeconds);
    std::printf("  bare Qt program, empty QWidget: %8.1f MB\n", bareMemory.residentKib / 1024.0);
    std::printf("  Tarvo:                          %8.1f MB  = %5.2fx bare  (maps libQt5WebEngine: %s, GLX/Mesa: %s)\n",
                tarvoMemory.residentKib / 1024.0, double(tarvoMemory.residentKib) / bareMemory.residentKib,
                tarvoMemory.webEngine ? "yes" : "no", tarvoMemory.gl ? "yes" : "no");
    std::printf("  Tarvo's child processes (web):  %8.1f MB\n", tarvoMemory.childrenKib / 1024.0);
    return 0;
}
