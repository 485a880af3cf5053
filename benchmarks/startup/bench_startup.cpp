// Start -> main window shown and painted (mapped on the X server), for the
// program with no quote server and with the sample quote server, each as a
// ratio to a bare Qt program showing an empty QWidget, started interleaved in
// the same private X server. The login is answered by the stand-in's
// environment variable. Run by hand: ./bench_startup [rounds]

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

// Milliseconds from the start of `program` until a window of at least
// 1000 pixels' width of its process is viewable; -1 on time-out.
double timeToWindow(const XvfbSession &x, const QString &program, const QString &root)
{
    QProcess p;
    QProcessEnvironment env = x.environment();
    env.insert(QStringLiteral("HOME"), root + QStringLiteral("/home"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + QStringLiteral("/runtime"));
    env.insert(QStringLiteral("TARVO_LOGIN_ANSWER"), QStringLiteral("account"));
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    p.setProcessEnvironment(env);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    p.start(program, QStringList());
    if (!p.waitForStarted(10000))
        return -1;
    double ms = -1;
    while (t.elapsed() < kWindowTimeoutMs) {
        const XvfbSession::Result r = x.run(QStringLiteral("xdotool"),
                                            {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                             QStringLiteral("--pid"), QString::number(p.processId())},
                                            5000);
        bool shown = false;
        for (const QString &id : QString::fromLatin1(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            shown = shown || x.windowGeometry(id).width() >= 1000;
        if (shown) {
            ms = double(t.nsecsElapsed()) / 1e6;
            break;
        }
        QThread::msleep(10);
    }
    ::kill(pid_t(p.processId()), SIGTERM);
    if (!p.waitForFinished(20000))
        p.kill();
    p.waitForFinished(5000);
    return ms;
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
        bare.push_back(timeToWindow(x, QStringLiteral(BARE_BINARY), noServer.path()));
        alone.push_back(timeToWindow(x, noServer.path() + QStringLiteral("/bin/Tarvo"), noServer.path()));
        served.push_back(timeToWindow(x, withPeer.path() + QStringLiteral("/bin/Tarvo"), withPeer.path()));
    }
    const double b = median(bare);
    std::printf("start -> main window shown, 1920x1080 Xvfb with openbox (median of %d)\n", rounds);
    std::printf("  bare Qt program, empty QWidget: %8.0f ms\n", b);
    std::printf("  Tarvo, no quote server:          %8.0f ms  = %5.2fx bare\n", median(alone), median(alone) / b);
    std::printf("  Tarvo, sample quote server:      %8.0f ms  = %5.2fx bare\n", median(served), median(served) / b);
    return 0;
}
