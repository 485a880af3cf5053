// The client id of a send (createCliMsgId, which asks the chat history for
// the largest id a failed message of one's own keeps) with a history of 1M
// messages against the same with 1k, wall clock, the two in strict
// alternation: the history of each size opened (untimed), then a batch of
// ids timed. Half the messages are one's own, a few of them failed. Aim:
// 1M at most 1.2x 1k.
//
// Beside it, for scale: the same question asked through the sqlite3 C API
// the way it was answered before the index of the failed rows existed
// (through the sender/receiver index, reading every own row).
//
// Usage: bench_sendid [folder] [pairs]   (folder: on a real disk)

#include "benchhistory.h"
#include "benchtiming.h"
#include "helpers/imhelpers.h"
#include "immsgmanager/immsghistory.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kBatch = 2000;

// Microseconds per id of a batch, the history of cache open (untimed).
double idMicroseconds(const QString &cache)
{
    IMMsgHistory::instance()->setCachePath(cache);
    QElapsedTimer clock;
    clock.start();
    quint64 last = 0;
    for (int i = 0; i < kBatch; ++i)
        last = std::max(last, createCliMsgId());
    const double us = double(clock.nsecsElapsed()) / 1e3 / kBatch;
    IMMsgHistory::instance()->unInit();
    return last > 0 ? us : -1;
}

// The question as answered without the index of the failed rows, through
// sqlite3.
double unindexedMilliseconds(const QString &cache)
{
    const QByteArray file = QFile::encodeName(bench::historyFile(cache));
    sqlite3 *db = nullptr;
    sqlite3_stmt *statement = nullptr;
    double ms = -1;
    if (sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK
        && sqlite3_prepare_v2(db, "SELECT max(svrmsgid) FROM history_table INDEXED BY history_from_to "
                                  "WHERE fromId = ?1 AND status = ?2", -1,
                              &statement, nullptr)
            == SQLITE_OK) {
        sqlite3_bind_int64(statement, 1, bench::kHistoryOwner);
        sqlite3_bind_int(statement, 2, IMMsgHistory::kStatusNotSent);
        QElapsedTimer clock;
        clock.start();
        if (sqlite3_step(statement) == SQLITE_ROW)
            ms = double(clock.nsecsElapsed()) / 1e6;
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    IMMsgHistory::setWarningHandler([](const QString &title, const QString &text) {
        std::fprintf(stderr, "warning: %s: %s\n", qPrintable(title), qPrintable(text));
    });
    bench::setHistoryOwner();
    const QStringList args = app.arguments();
    QTemporaryDir temp((args.size() > 1 ? args.at(1) : QDir::currentPath()) + QStringLiteral("/sendid-XXXXXX"));
    const int pairs = args.size() > 2 ? std::max(3, args.at(2).toInt()) : 21;
    if (!temp.isValid())
        return 2;
    const QString small = temp.filePath(QStringLiteral("rows-1k"));
    const QString large = temp.filePath(QStringLiteral("rows-1M"));
    if (!bench::makeHistory(small, 1000) || !bench::makeHistory(large, 1'000'000)) {
        std::fprintf(stderr, "could not make the histories\n");
        return 1;
    }

    std::printf("load before: %s\n", bench::loadAverage().c_str());
    std::vector<double> ratios, smallUs, largeUs;
    idMicroseconds(small);
    idMicroseconds(large);
    for (int pair = 0; pair < pairs; ++pair) {
        const double a = idMicroseconds(small);
        const double b = idMicroseconds(large);
        if (a <= 0 || b <= 0) {
            std::fprintf(stderr, "no id\n");
            return 1;
        }
        smallUs.push_back(a);
        largeUs.push_back(b);
        ratios.push_back(b / a);
    }
    const bench::Ratios r = bench::summarize(ratios);
    const double ratio = r.median;
    std::printf("createCliMsgId, 1M-message history / 1k, wall clock, %d pairs of %d ids\n", pairs, kBatch);
    std::printf("  ratio min %.3f median %.3f max %.3f   (aim 1.2: %s)\n", r.min, ratio, r.max,
                ratio <= 1.2 ? "within" : "ABOVE");
    std::printf("  per id: 1k %.2f us, 1M %.2f us (medians)\n", bench::medianOf(smallUs), bench::medianOf(largeUs));
    std::printf("  for scale, as answered without the index of the failed rows: 1k %.3f ms, 1M %.3f ms\n",
                unindexedMilliseconds(small), unindexedMilliseconds(large));
    std::printf("load after: %s\n", bench::loadAverage().c_str());
    return 0;
}
