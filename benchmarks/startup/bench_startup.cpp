// Start -> main window shown and painted (mapped on the X server), for the
// program with no quote server and with the sample quote server as the run
// command starts it (market, chat and its HTTP side, whose notice opens a
// page window after the log-in), each as a ratio to a bare Qt program
// showing an empty QWidget, started interleaved in the same private X
// server. The login is answered by the stand-in's environment variable. Then
// the resident memory of the program (without the web program it starts),
// of the web program with its engine helpers summed, and of the bare
// program, a while after the start, and whether the program maps the web
// engine's or the GL libraries.
// Every program runs in a user's environment: the one this benchmark was
// started in, with the display and what scripts/run.sh sets, none of the
// test helpers' settings (no QT_QPA_PLATFORM, no QT_XCB_GL_INTEGRATION).
// With the path of another build's Tarvo, that program's two starts are
// measured too, interleaved with this build's in the same X server (the
// order swapped every round): wall time, and the CPU time of the main
// thread and of all threads when the window is seen (steadier than the wall
// time on a busy machine), each as the ratio pair by pair. A change of the
// start measured against the build before it; BENCH_STARTUP_EACH=1 prints
// every pair.
// Run by hand: ./bench_startup [rounds] [seconds before the memory reading] [chat history messages]
//                              [another build's Tarvo]

#include "quotepeerprocess.h"
#include "xvfbsession.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMultiHash>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <unistd.h>
#include <cstdio>
#include <vector>

namespace {

constexpr int kWindowTimeoutMs = 60000;

// Sets top-level entries of a JSON settings file, keeping the others.
bool setEntries(const QString &path, const QJsonObject &entries)
{
    QFile file(path);
    QJsonObject cfg;
    if (file.open(QIODevice::ReadOnly))
        cfg = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    for (auto it = entries.begin(); it != entries.end(); ++it)
        cfg.insert(it.key(), it.value());
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(QJsonDocument(cfg).toJson()) > 0;
}

// With a port, the folder's program is pointed at the quote peer there, and
// with an HTTP port at its HTTP side as the run command does. The program
// is `tarvo`, with what its build has beside it.
bool prepare(const QString &root, quint16 port, const QByteArray &key, quint16 httpPort = 0,
             const QString &tarvo = QStringLiteral(TARVO_BINARY))
{
    const QString bin = root + QStringLiteral("/bin");
    const QString from = QFileInfo(tarvo).absolutePath() + QStringLiteral("/cfg");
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
    if (!QFile::copy(tarvo, bin + QStringLiteral("/Tarvo")))
        return false;
    // What the program loads from beside itself at start: the skins and the
    // web program it launches.
    const QDir built = QFileInfo(tarvo).absoluteDir();
    for (const QString &name : built.entryList({QStringLiteral("theme-*.rcc")}, QDir::Files))
        QFile::copy(built.filePath(name), bin + QLatin1Char('/') + name);
    const QString web = QFileInfo(QStringLiteral(WEB_PROGRAM_BINARY)).fileName();
    QFile::copy(built.filePath(web), bin + QLatin1Char('/') + web);
    if (port == 0)
        return true;
    QFile pem(bin + QStringLiteral("/cfg/quoteserver_pubkey.pem"));
    pem.open(QIODevice::WriteOnly);
    pem.write(key);
    pem.close();
    QJsonObject server{{QStringLiteral("Data_Server"), QJsonObject{{"IP", "127.0.0.1"}, {"Port", int(port)}}}};
    QJsonObject product;
    if (httpPort != 0) {
        const QString base = QStringLiteral("http://127.0.0.1:%1").arg(httpPort);
        server.insert(QStringLiteral("FileServer_Up"), base + QStringLiteral("/upload"));
        server.insert(QStringLiteral("FileServer_Down"), base + QStringLiteral("/download"));
        server.insert(QStringLiteral("qaquestionIp"), base);
        product.insert(QStringLiteral("manual_pc"), base + QStringLiteral("/manual.html"));
    }
    return setEntries(bin + QStringLiteral("/cfg/server.json"), server)
        && setEntries(bin + QStringLiteral("/cfg/newproduct.json"), product);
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

// Proportional set of a process in KiB (shared pages divided among the
// processes sharing them) from /proc; -1 when it is gone or not readable.
qint64 proportionalKib(qint64 pid)
{
    QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!rollup.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : rollup.readAll().split('\n')) {
        if (line.startsWith("Pss:"))
            return line.mid(4).trimmed().split(' ').value(0).toLongLong();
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

// The processes below a process (children, theirs and so on), from the
// parent pids in /proc.
QList<qint64> descendants(qint64 pid)
{
    QMultiHash<qint64, qint64> children;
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
        children.insert(fields.value(1).toLongLong(), child);
    }
    QList<qint64> found;
    QList<qint64> open{pid};
    while (!open.isEmpty()) {
        const QList<qint64> next = children.values(open.takeFirst());
        found += next;
        open += next;
    }
    return found;
}

// Summed resident and proportional sets of every process below a process
// (the web program and the engine's helper processes it starts); count is
// how many.
qint64 descendantsResidentKib(qint64 pid, int &count, qint64 &proportional)
{
    qint64 sum = 0;
    count = 0;
    proportional = 0;
    for (const qint64 child : descendants(pid)) {
        const qint64 kib = residentKib(child);
        if (kib >= 0) {
            sum += kib;
            proportional += std::max<qint64>(0, proportionalKib(child));
            ++count;
        }
    }
    return sum;
}

// CPU time in ms a thread of a process has run, from /proc (the first
// figure of schedstat, in nanoseconds); -1 when it is gone.
double threadCpuMs(qint64 pid, const QString &tid)
{
    QFile stat(QStringLiteral("/proc/%1/task/%2/schedstat").arg(pid).arg(tid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    return stat.readAll().split(' ').value(0).toDouble() / 1e6;
}

// The CPU time of the main thread and of all the process's threads alive.
void processCpuMs(qint64 pid, double *main, double *all)
{
    *main = threadCpuMs(pid, QString::number(pid));
    *all = 0;
    for (const QString &tid : QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        *all += std::max(0.0, threadCpuMs(pid, tid));
}

struct Run
{
    double ms = -1;          // start -> window shown; -1 on time-out
    double mainCpuMs = -1;   // the main thread's CPU time then
    double cpuMs = -1;       // that of the threads alive then
    qint64 residentKib = -1; // after the hold, when one was asked for
    qint64 childrenKib = -1;
    int children = 0;
    qint64 childrenPssKib = -1;
    qint64 pssKib = -1;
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
            processCpuMs(p.processId(), &run.mainCpuMs, &run.cpuMs);
            break;
        }
        QThread::msleep(10);
    }
    if (run.ms >= 0 && holdMs > 0) {
        QThread::msleep(holdMs);
        run.residentKib = residentKib(p.processId());
        run.pssKib = proportionalKib(p.processId());
        run.childrenKib = descendantsResidentKib(p.processId(), run.children, run.childrenPssKib);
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

// The chat history the account's log-in made under the folder's home;
// empty when there is none.
QString historyFile(const QString &root)
{
    QDirIterator it(root + QStringLiteral("/home"), {QStringLiteral("chat.db")}, QDir::Files | QDir::Hidden,
                    QDirIterator::Subdirectories);
    return it.hasNext() ? it.next() : QString();
}

// Fills the history with `rows` messages (about 150 bytes each) through the
// sqlite3 command.
bool fillHistory(const QString &file, qint64 rows)
{
    const QString fill =
        QStringLiteral("BEGIN; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                       "INSERT INTO history_table (svrmsgid, msgtime, fromId, toId, dataType, headImg, msgcontent) "
                       "SELECT 1000000000 + i, 1700000000 + i, 1000 + i % 50, 7, 11, 'head.png', "
                       "printf('message %d about the market today, %.60c', i, 'x') FROM n; COMMIT;")
            .arg(rows);
    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"), {file, fill});
    if (sqlite.waitForFinished(600000) && sqlite.exitCode() == 0)
        return true;
    std::fprintf(stderr, "sqlite3 on %s: %s\n", qPrintable(file), sqlite.readAllStandardError().constData());
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    const int holdSeconds = argc > 2 ? std::max(1, atoi(argv[2])) : 30;
    // With a count, also the start with a chat history of that many messages
    // against the same start with the history the log-in makes.
    const qint64 historyRows = argc > 3 ? std::max(0LL, atoll(argv[3])) : 0;
    const QString other = argc > 4 ? QFileInfo(QString::fromLocal8Bit(argv[4])).absoluteFilePath() : QString();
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
    // The sample quote server as the run command starts it.
    QTemporaryDir noServer, withPeer, served;
    const auto startSample = [](QuotePeerProcess &sample, const QTemporaryDir &files) {
        if (sample.start({QStringLiteral("--market"), QStringLiteral(VORN_SOURCE_DIR "/tests/peers/sample_market.json"),
                          QStringLiteral("--chat"), QStringLiteral(VORN_SOURCE_DIR "/tests/peers/sample_chat.json"),
                          QStringLiteral("--web"), QStringLiteral(VORN_SOURCE_DIR "/tests/peers/sample_web.json"),
                          QStringLiteral("--files"), files.filePath(QStringLiteral("chat-files"))}))
            return true;
        std::fprintf(stderr, "%s\n", qPrintable(sample.errorString()));
        return false;
    };
    QuotePeerProcess peer;
    if (!startSample(peer, served))
        return 1;
    if (!prepare(noServer.path(), 0, {}) || !prepare(withPeer.path(), peer.port(), peer.publicKeyPem(), peer.httpPort())) {
        std::fprintf(stderr, "could not prepare the program folders\n");
        return 1;
    }

    std::vector<double> bare, alone, sampled;
    for (int round = 0; round < rounds; ++round) {
        bare.push_back(startProgram(x, QStringLiteral(BARE_BINARY), noServer.path()).ms);
        alone.push_back(startProgram(x, noServer.path() + QStringLiteral("/bin/Tarvo"), noServer.path()).ms);
        sampled.push_back(startProgram(x, withPeer.path() + QStringLiteral("/bin/Tarvo"), withPeer.path()).ms);
    }
    const double b = median(bare);
    std::printf("start -> main window shown, 1920x1080 Xvfb with openbox, a user's environment (median of %d)\n",
                rounds);
    std::printf("  bare Qt program, empty QWidget: %8.0f ms\n", b);
    std::printf("  Tarvo, no quote server:          %8.0f ms  = %5.2fx bare\n", median(alone), median(alone) / b);
    std::printf("  Tarvo, sample quote server:      %8.0f ms  = %5.2fx bare\n", median(sampled), median(sampled) / b);

    if (!other.isEmpty()) {
        // The other program has a sample server of its own: the same
        // account logged in from two folders in turn on one server made the
        // starts of both wait about 3 s after some rounds.
        QTemporaryDir otherAlone, otherSampled, otherServed;
        QuotePeerProcess otherPeer;
        if (!startSample(otherPeer, otherServed))
            return 1;
        if (!prepare(otherAlone.path(), 0, {}, 0, other)
            || !prepare(otherSampled.path(), otherPeer.port(), otherPeer.publicKeyPem(), otherPeer.httpPort(), other)) {
            std::fprintf(stderr, "could not prepare the folders of %s\n", qPrintable(other));
            return 1;
        }
        // Each program's own history and settings are made by a first start.
        for (const QString &root : {otherAlone.path(), otherSampled.path()})
            startProgram(x, root + QStringLiteral("/bin/Tarvo"), root);
        // Wall time, the main thread's CPU time and that of all threads, at
        // the moment the window is seen; each pair's ratio.
        struct Figure
        {
            std::vector<double> ours, theirs, ratios;
            // A pair with a start that timed out is left out.
            void add(double a, double b)
            {
                if (a < 0 || b < 0)
                    return;
                ours.push_back(a);
                theirs.push_back(b);
                ratios.push_back(a / b);
            }
        };
        Figure figures[2][3];
        const QString ourRoots[2] = {noServer.path(), withPeer.path()};
        const QString theirRoots[2] = {otherAlone.path(), otherSampled.path()};
        const auto start = [&](const QString &root) {
            return startProgram(x, root + QStringLiteral("/bin/Tarvo"), root);
        };
        // Each program starts first as often, and each start with the
        // sample server comes after one without: this alone, other
        // sampled, other alone, this sampled; the next round with the
        // programs swapped.
        for (int round = 0; round < rounds; ++round) {
            const bool oursFirst = round % 2 == 0;
            const QString &firstAlone = oursFirst ? ourRoots[0] : theirRoots[0];
            const QString &secondAlone = oursFirst ? theirRoots[0] : ourRoots[0];
            const QString &firstSampled = oursFirst ? theirRoots[1] : ourRoots[1];
            const QString &secondSampled = oursFirst ? ourRoots[1] : theirRoots[1];
            const Run a1 = start(firstAlone);
            const Run s1 = start(firstSampled);
            const Run a2 = start(secondAlone);
            const Run s2 = start(secondSampled);
            const Run ours[2] = {oursFirst ? a1 : a2, oursFirst ? s2 : s1};
            const Run theirs[2] = {oursFirst ? a2 : a1, oursFirst ? s1 : s2};
            for (int s = 0; s < 2; ++s) {
                figures[s][0].add(ours[s].ms, theirs[s].ms);
                figures[s][1].add(ours[s].mainCpuMs, theirs[s].mainCpuMs);
                figures[s][2].add(ours[s].cpuMs, theirs[s].cpuMs);
                if (std::getenv("BENCH_STARTUP_EACH"))
                    std::fprintf(stderr, "round %d %s: this %.1f ms (cpu %.1f/%.1f), other %.1f ms (cpu %.1f/%.1f)\n", round,
                                 s ? "sampled" : "alone", ours[s].ms, ours[s].mainCpuMs, ours[s].cpuMs, theirs[s].ms,
                                 theirs[s].mainCpuMs, theirs[s].cpuMs);
            }
        }
        std::printf("start -> main window shown, this build against %s, interleaved (median of %d)\n",
                    qPrintable(other), rounds);
        const char *sideNames[2] = {"no quote server", "sample quote server"};
        const char *figureNames[3] = {"wall", "main thread CPU", "all threads' CPU"};
        for (int s = 0; s < 2; ++s) {
            std::printf("  %s\n", sideNames[s]);
            for (int f = 0; f < 3; ++f) {
                std::vector<double> r = figures[s][f].ratios;
                if (r.empty())
                    continue;
                std::sort(r.begin(), r.end());
                std::printf("    %-17s this %6.1f ms, other %6.1f ms; ratio pair by pair min %.3f median %.3f max %.3f\n",
                            figureNames[f], median(figures[s][f].ours), median(figures[s][f].theirs), r.front(),
                            median(r), r.back());
            }
        }
    }

    if (historyRows > 0) {
        QTemporaryDir withHistory;
        if (!prepare(withHistory.path(), peer.port(), peer.publicKeyPem(), peer.httpPort())) {
            std::fprintf(stderr, "could not prepare the program folder\n");
            return 1;
        }
        // A first start makes the account's history; it is then filled, and
        // one more start opens it (the ends are clean: SIGTERM).
        // Held a while, so that the account's log-in has made its history.
        startProgram(x, withHistory.path() + QStringLiteral("/bin/Tarvo"), withHistory.path(), 5000);
        const QString history = historyFile(withHistory.path());
        if (history.isEmpty() || !fillHistory(history, historyRows)) {
            std::fprintf(stderr, "could not make the chat history of %lld messages\n", static_cast<long long>(historyRows));
            return 1;
        }
        startProgram(x, withHistory.path() + QStringLiteral("/bin/Tarvo"), withHistory.path());
        std::vector<double> without, with, ratios;
        for (int round = 0; round < rounds; ++round) {
            without.push_back(startProgram(x, withPeer.path() + QStringLiteral("/bin/Tarvo"), withPeer.path()).ms);
            with.push_back(startProgram(x, withHistory.path() + QStringLiteral("/bin/Tarvo"), withHistory.path()).ms);
            ratios.push_back(with.back() / without.back());
        }
        std::sort(ratios.begin(), ratios.end());
        std::printf("start -> main window shown, sample quote server, with a chat history of %lld messages (%.0f MB)\n",
                    static_cast<long long>(historyRows), double(QFileInfo(history).size()) / 1e6);
        std::printf("  without: %8.0f ms, with: %8.0f ms; ratio pair by pair min %.3f median %.3f max %.3f\n",
                    median(without), median(with), ratios.front(), median(ratios), ratios.back());
    }

    const Run bareMemory = startProgram(x, QStringLiteral(BARE_BINARY), noServer.path(), holdSeconds * 1000);
    const Run tarvoMemory =
        startProgram(x, withPeer.path() + QStringLiteral("/bin/Tarvo"), withPeer.path(), holdSeconds * 1000);
    std::printf("resident memory %d s after start (sample quote server), a user's environment\n", holdSeconds);
    std::printf("  bare Qt program, empty QWidget: %8.1f MB\n", bareMemory.residentKib / 1024.0);
    std::printf("  Tarvo:                          %8.1f MB  = %5.2fx bare  (maps libQt5WebEngine: %s, GLX/Mesa: %s)\n",
                tarvoMemory.residentKib / 1024.0, double(tarvoMemory.residentKib) / bareMemory.residentKib,
                tarvoMemory.webEngine ? "yes" : "no", tarvoMemory.gl ? "yes" : "no");
    std::printf("  Tarvo's web program and engine helpers, summed (%d processes, a page window open): %8.1f MB\n",
                tarvoMemory.children, tarvoMemory.childrenKib / 1024.0);
    std::printf("proportional memory (shared pages divided among their processes)\n");
    std::printf("  Tarvo: %8.1f MB; web program and engine helpers, summed: %8.1f MB\n", tarvoMemory.pssKib / 1024.0,
                tarvoMemory.childrenPssKib / 1024.0);
    return 0;
}
