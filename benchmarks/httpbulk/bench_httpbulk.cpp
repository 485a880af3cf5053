// One bulk answer over plain http from a loopback server, as the program
// takes it: held whole by HttpClient (get) or streamed into its file by the
// chat's download. Meant to be timed as a whole process, against the same
// binary of another commit and the same server (A B A B): the process's CPU
// time and wall time are the figures.
//
// Usage: bench_httpbulk PORT held|streamed length|chunked|close [MB, default 200]
// PORT: a running tests/peers/raw_http_server.py (its /bulk answers).

#include "httpclient/httpclient.h"
#include "imhttprequest/imhttprequest.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <ctime>

namespace {

double cpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s PORT held|streamed length|chunked|close [MB]\n", argv[0]);
        return 2;
    }
    const QString port = QString::fromLatin1(argv[1]);
    const QByteArray what(argv[2]);
    const QString framing = QString::fromLatin1(argv[3]);
    const qint64 bytes = (argc > 4 ? QByteArray(argv[4]).toLongLong() : 200) * 1000 * 1000;
    const QString url = QStringLiteral("http://127.0.0.1:%1/bulk?size=%2&framing=%3").arg(port).arg(bytes).arg(framing);
    constexpr int kTimeoutMs = 10 * 60 * 1000;
    const qint64 limit = bytes + 1024 * 1024;

    QElapsedTimer clock;
    const double cpuBefore = cpuSeconds();
    clock.start();
    qint64 got = -1;
    bool ok = false;
    QTemporaryDir dir;
    if (what == "held") {
        HttpClient client;
        HttpClientCallBack cb;
        cb.finished = [&](qint64, const QByteArray &body) {
            got = body.size();
            ok = true;
            app.quit();
        };
        cb.error = [&](qint64, QNetworkReply::NetworkError code) {
            std::fprintf(stderr, "failed: %d\n", int(code));
            app.quit();
        };
        client.get(url, cb, kTimeoutMs, limit);
        app.exec();
    } else {
        IMHttpRequest *http = IMHttpRequest::instance();
        http->setMaxDownloadBytesForTest(limit);
        http->setAddress(url, url);
        const FileDownloadFromServerRequest request{12, false, "/data/im_server/filesave/bulk.bin",
                                                    dir.path().toStdString()};
        http->sendDownloadFromServerRequest(request, [&](unsigned int, const FileDownloadFromServerResponese &r) {
            ok = r.code == 0;
            got = QFileInfo(QString::fromStdString(r.localFile)).size();
            if (!ok)
                std::fprintf(stderr, "failed: %s\n", r.message.c_str());
            app.quit();
        });
        app.exec();
    }
    const qint64 ms = clock.elapsed();
    const double cpu = cpuSeconds() - cpuBefore;
    std::printf("%s %s: %lld bytes in %lld ms, %.3f s CPU, %.2f ms CPU per MB\n", what.constData(),
                qPrintable(framing), got, ms, cpu, cpu * 1000 / (double(bytes) / 1e6));
    return ok && got == bytes ? 0 : 1;
}
