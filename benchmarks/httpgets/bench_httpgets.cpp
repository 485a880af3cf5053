// 20,000 chained GETs through HttpClient, each with a time-out far longer
// than the run, from a loopback HTTP/1.0 server (python3, a connection per GET)
// or, with --keep-alive, an HTTP/1.1 one that keeps its connections open,
// against the same GETs through a bare QNetworkAccessManager, in blocks of
// 1,000 that take turns. Figures: the wall time per GET of each block, ours
// / bare, at the start and at the end (flat: the same), and the resident
// memory after the first and after the last block of ours (aim: at most
// +2 MB).
//
// Usage: bench_httpgets [--keep-alive] [gets, default 20000]

#include "benchtiming.h"
#include "httpclient/httpclient.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>

#include <cstdio>
#include <vector>

#include <unistd.h>

namespace {

constexpr int kBlock = 1000;
constexpr int kLongTimeoutMs = 10 * 60 * 1000;

qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    return statm.readAll().split(' ').value(1).toLongLong() * sysconf(_SC_PAGESIZE);
}

// Wall nanoseconds per GET of `count` chained GETs through HttpClient.
double oursBlock(HttpClient &client, const QString &url, int count)
{
    QEventLoop loop;
    int left = count;
    HttpClientCallBack cb;
    std::function<void()> next;
    cb.finished = [&](qint64, const QByteArray &) { next(); };
    cb.error = [&](qint64, QNetworkReply::NetworkError code) {
        std::fprintf(stderr, "GET failed: %d\n", int(code));
        next();
    };
    next = [&] {
        if (left-- == 0) {
            loop.quit();
            return;
        }
        client.get(url, cb, kLongTimeoutMs);
    };
    QElapsedTimer clock;
    clock.start();
    next();
    loop.exec();
    return double(clock.nsecsElapsed()) / count;
}

double bareBlock(QNetworkAccessManager &manager, const QUrl &url, int count)
{
    QEventLoop loop;
    int left = count;
    std::function<void()> next = [&] {
        if (left-- == 0) {
            loop.quit();
            return;
        }
        QNetworkReply *reply = manager.get(QNetworkRequest(url));
        QObject::connect(reply, &QNetworkReply::finished, reply, [reply, &next] {
            reply->readAll();
            reply->deleteLater();
            next();
        });
    };
    QElapsedTimer clock;
    clock.start();
    next();
    loop.exec();
    return double(clock.nsecsElapsed()) / count;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The client's debug lines per request would be most of what is timed.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    QStringList args = app.arguments().mid(1);
    const bool keepAlive = args.removeAll(QStringLiteral("--keep-alive")) > 0;
    const int gets = args.isEmpty() ? 20000 : args.first().toInt();
    QProcess server;
    // Serves until its input closes; the lifetime outlasts any run.
    QStringList serverArgs{QStringLiteral(VORN_SOURCE_DIR "/tests/peers/small_answer_server.py"),
                           QStringLiteral("--lifetime"), QStringLiteral("86400")};
    if (keepAlive)
        serverArgs << QStringLiteral("--keep-alive");
    server.start(QStringLiteral("/usr/bin/python3"), serverArgs);
    if (!server.waitForStarted(10000) || !server.waitForReadyRead(10000))
        return 2;
    const QByteArray portLine = server.readLine().trimmed();
    if (!portLine.startsWith("PORT "))
        return 2;
    const int port = portLine.mid(5).toInt();
    const QString url = QStringLiteral("http://127.0.0.1:%1/quote.json").arg(port);

    std::printf("load before: %s\n", bench::loadAverage().c_str());
    std::printf("%d chained GETs of ours against a bare QNetworkAccessManager, blocks of %d in turn, %s\n", gets,
                kBlock, keepAlive ? "HTTP/1.1 keep-alive" : "HTTP/1.0, a connection per GET");
    HttpClient client;
    QNetworkAccessManager manager;
    // Both sides warm: their connections open.
    oursBlock(client, url, 50);
    bareBlock(manager, QUrl(url), 50);
    std::vector<double> ratios;
    std::vector<double> ours;
    qint64 firstResident = 0;
    qint64 lastResident = 0;
    for (int done = 0; done < gets; done += kBlock) {
        const int n = std::min(kBlock, gets - done);
        const double bare = bareBlock(manager, QUrl(url), n);
        const double mine = oursBlock(client, url, n);
        ratios.push_back(mine / bare);
        ours.push_back(mine);
        lastResident = residentBytes();
        if (done == 0)
            firstResident = lastResident;
        if (done == 0 || done + n >= gets)
            std::printf("  GETs %6d-%6d: %7.1f us per GET ours, %7.1f bare, ratio %.3f, resident %.1f MB\n", done + 1,
                        done + n, mine / 1e3, bare / 1e3, mine / bare, double(lastResident) / 1e6);
    }
    std::printf("  time per GET, last block / first: %.3f (ratio to bare %.3f -> %.3f, median %.3f)\n",
                ours.back() / ours.front(), ratios.front(), ratios.back(), bench::medianOf(ratios));
    std::printf("  resident after the first block -> after the last: %+.2f MB (aim <= +2 MB)\n",
                double(lastResident - firstResident) / 1e6);
    std::printf("load after: %s\n", bench::loadAverage().c_str());
    server.kill();
    server.waitForFinished(5000);
    return 0;
}
