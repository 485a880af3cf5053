// Chat resource downloads from a loopback HTTP server that counts GETs
// (tests/peers/resource_server.py): URLs of which 20% never answer in time,
// fetched by ResourceHelper and, as the baseline, by one
// QNetworkAccessManager (which waits the 4 s for them). Also counts GETs of URLs
// asked for twice while in flight, and GETs made for a request cancelled at
// once.
//
// Usage: bench_resourcefetch [url count, default 1000]

#include "pythonpeer.h"
#include "resource/resourcehelper.h"
#include "threadpool/threadpool.h"
#include "vornuserdatamgr.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <thread>

namespace {

constexpr int kBatch = 100;
constexpr int kHangingEvery = 5; // one in five
constexpr int kWaitLimitMs = 15 * 60 * 1000;

quint16 s_port = 0;

QString url(const QString &path)
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(s_port).arg(path);
}

QVector<QString> urls(const QString &tag, int count)
{
    QVector<QString> out;
    for (int i = 0; i < count; ++i) {
        const QString route = i % kHangingEvery == 0 ? QStringLiteral("slow") : QStringLiteral("ok");
        out << url(QStringLiteral("/%1/%2-%3.png").arg(route, tag).arg(i));
    }
    return out;
}

QJsonObject stats()
{
    QNetworkAccessManager manager;
    QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(url(QStringLiteral("/stats")))));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const QJsonObject out = QJsonDocument::fromJson(reply->readAll()).object();
    reply->deleteLater();
    return out;
}

// GETs of paths containing `tag`, and how many of them repeated a path.
QPair<int, int> getsOf(const QJsonObject &all, const QString &tag)
{
    int gets = 0;
    int repeats = 0;
    for (auto it = all.begin(); it != all.end(); ++it) {
        if (!it.key().contains(QLatin1Char('/') + tag + QLatin1Char('-')))
            continue;
        const int count = it.value().toObject().value(QStringLiteral("count")).toInt();
        gets += count;
        repeats += std::max(0, count - 1);
    }
    return {gets, repeats};
}

bool waitUntil(const std::function<bool()> &done)
{
    QDeadlineTimer deadline(kWaitLimitMs);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    return done();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::max(kBatch, QString::fromLocal8Bit(argv[1]).toInt() / kBatch * kBatch) : 1000;
    QTemporaryDir dir;
    VornUserDataMgr::getInstance()->setBaseDir(dir.path());
    VornUserDataMgr::getInstance()->setCurrentUserId(QStringLiteral("1"));
    ThreadPool::GetInstance()->Init(int(std::max(1u, std::thread::hardware_concurrency())));
    QProcess server;
    s_port = PythonPeer::start(server, QStringLiteral(VORN_SOURCE_DIR "/tests/peers/resource_server.py"));
    if (s_port == 0) {
        qCritical("resource server did not start");
        return 1;
    }
    QTextStream out(stdout);

    int helperMs = 0;
    int baseMs = 0;
    {
        ResourceHelper helper;
        helper.init();
        const QVector<QString> all = urls(QStringLiteral("h"), count);
        int callbacks = 0;
        QElapsedTimer clock;
        clock.start();
        // A request given up at once, queued first so that the helper is
        // still alive when its fetches come up.
        const unsigned int dropped = helper.downLoadFile(urls(QStringLiteral("c"), kBatch), [](unsigned int) {});
        helper.canlce(dropped);
        for (int first = 0; first < count; first += kBatch)
            helper.downLoadFile(all.mid(first, kBatch), [&callbacks](unsigned int) { ++callbacks; });
        // The first batch asked for again while it is still in flight.
        helper.downLoadFile(all.mid(0, kBatch), [&callbacks](unsigned int) { ++callbacks; });
        const int expected = count / kBatch + 1;
        if (!waitUntil([&] { return callbacks == expected; }))
            out << "ResourceHelper: only " << callbacks << " of " << expected << " callbacks\n";
        helperMs = int(clock.elapsed());
        int saved = 0;
        for (const QString &u : all)
            saved += helper.getFileByUrl(u).isEmpty() ? 0 : 1;
        out << "ResourceHelper, " << count << " URLs (" << count / kHangingEvery << " hanging): " << helperMs
            << " ms, " << saved << " files saved\n";
    }
    // Let fetches of the cancelled request that were still queued run out.
    QThread::sleep(4);
    {
        // No transfer time-out: Qt starts it when the request is queued, so
        // requests waiting for one of the six connections would expire unsent.
        QNetworkAccessManager manager;
        const QVector<QString> all = urls(QStringLiteral("q"), count);
        int finished = 0;
        int ok = 0;
        QElapsedTimer clock;
        clock.start();
        for (const QString &u : all) {
            QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(u)));
            QObject::connect(reply, &QNetworkReply::finished, reply, [reply, &finished, &ok] {
                ++finished;
                ok += reply->error() == QNetworkReply::NoError ? 1 : 0;
                reply->deleteLater();
            });
        }
        waitUntil([&] { return finished == count; });
        baseMs = int(clock.elapsed());
        out << "one QNetworkAccessManager, same URLs: " << baseMs << " ms, " << ok << " answered\n";
    }
    const QJsonObject all = stats();
    const QPair<int, int> helperGets = getsOf(all, QStringLiteral("h"));
    const QPair<int, int> cancelGets = getsOf(all, QStringLiteral("c"));
    const QPair<int, int> baseGets = getsOf(all, QStringLiteral("q"));
    out << "ratio ResourceHelper / QNetworkAccessManager: " << double(helperMs) / std::max(1, baseMs) << "\n"
        << "ResourceHelper GETs: " << helperGets.first << ", duplicate GETs (a batch asked twice in flight): "
        << helperGets.second << "\n"
        << "GETs after canlce of " << kBatch << " URLs: " << cancelGets.first << "\n"
        << "baseline GETs: " << baseGets.first << ", duplicates " << baseGets.second << "\n";
    ThreadPool::GetInstance()->UnInit();
    PythonPeer::stop(server);
    return 0;
}
