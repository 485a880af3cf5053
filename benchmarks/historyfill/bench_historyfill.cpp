// A message stored while the search index of a big history of the version
// before the index is filled in the background, against the same after the
// fill: one message every 100 ms through the whole fill, then as many after
// it, each IMMsgHistory::addMessage timed on the wall clock (what the GUI
// thread waits). Aim: p99 during the fill at most 2x + 5 ms the p99 after.
//
// The history (1M messages unless told) is made by the program, its rows
// written with the sqlite3 C API in one statement into the layout without
// the index, then opened by the program, which starts the fill.
//
// Usage: bench_historyfill [folder] [rows] [most writes after the fill]

#include "benchhistory.h"
#include "benchtiming.h"
#include "immsgmanager/historysearchindex.h"
#include "immsgmanager/immsghistory.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kGapMs = 100;
constexpr int kMostFillSeconds = 900;

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t at = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[at];
}

void print(const char *name, const std::vector<double> &ms)
{
    std::printf("  %-18s %6zu writes: median %7.3f  p90 %7.3f  p99 %7.3f  max %7.3f ms\n", name, ms.size(),
                percentile(ms, 0.5), percentile(ms, 0.9), percentile(ms, 0.99),
                ms.empty() ? 0.0 : *std::max_element(ms.begin(), ms.end()));
}

// One text of one's own, stored as the chat stores a message it sent.
double storeOne(qint64 id)
{
    MessageDef::Message message;
    message.svrmsgid = id;
    message.dataType = 11;
    message.msgtime = 1800000000u + unsigned(id % 1000000);
    message.fromId = bench::kHistoryOwner;
    message.toId = bench::kHistoryPeer;
    message.headImg = QStringLiteral("head.png");
    message.content.text = QStringLiteral("a message %1 while the index fills, about 600519").arg(id);
    QElapsedTimer clock;
    clock.start();
    IMMsgHistory::instance()->addMessage(message);
    return clock.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString base = args.size() > 1 ? args.at(1) : QDir::tempPath();
    const qint64 rows = args.size() > 2 ? std::max(1000LL, args.at(2).toLongLong()) : 1000000;
    const int mostAfter = args.size() > 3 ? std::max(20, args.at(3).toInt()) : 300;

    IMMsgHistory::setWarningHandler([](const QString &title, const QString &text) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(text));
    });
    QTemporaryDir dir(base + QStringLiteral("/bench_historyfill-XXXXXX"));
    if (!dir.isValid())
        return 1;
    bench::setHistoryOwner();
    const QString cache = dir.path();
    IMMsgHistory *history = IMMsgHistory::instance();
    history->setCachePath(cache);
    history->unInit();

    // The rows, in the layout without the index, as the version before it
    // left them.
    QElapsedTimer making;
    making.start();
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(bench::historyFile(cache)).constData(), &db, SQLITE_OPEN_READWRITE, nullptr)
        != SQLITE_OK)
        return 1;
    const std::string fill =
        "BEGIN; DROP TRIGGER history_search_insert; DROP TRIGGER history_search_delete; "
        "DROP TRIGGER history_search_update; DROP TABLE history_search; DROP TABLE history_search_todo; "
        "DROP TABLE IF EXISTS history_search_own_rows; "
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
        + std::to_string(rows)
        + ") INSERT INTO history_table (svrmsgid, msgtime, fromId, toId, dataType, headImg, status, msgcontent) "
          "SELECT i, 1700000000 + i, CASE WHEN i % 2 THEN 7 ELSE 1000 + i % 50 END, "
          "CASE WHEN i % 2 THEN 1000 + i % 50 ELSE 7 END, 11, 'head.png', NULL, "
          "printf('message %d about the market today, %.60c', i, 'x') FROM n; COMMIT;";
    const bool made = bench::sqliteExec(db, fill);
    sqlite3_close(db);
    if (!made)
        return 1;
    std::printf("load before: %s\n", bench::loadAverage().c_str());
    std::printf("history of %lld messages made in %.1f s under %s\n", static_cast<long long>(rows),
                making.elapsed() / 1000.0, qPrintable(base));

    // The open makes the index's objects and starts the fill.
    QElapsedTimer clock;
    clock.start();
    history->setCachePath(cache);
    if (HistorySearchIndex::isComplete()) {
        std::fprintf(stderr, "the index was not left to fill\n");
        return 1;
    }
    qint64 id = 10000000;
    std::vector<double> during, after;
    while (!HistorySearchIndex::isComplete() && clock.elapsed() < kMostFillSeconds * 1000) {
        QThread::msleep(kGapMs);
        if (!HistorySearchIndex::isComplete())
            during.push_back(storeOne(++id));
    }
    const double fillSeconds = clock.elapsed() / 1000.0;
    if (!HistorySearchIndex::isComplete()) {
        std::fprintf(stderr, "the fill did not end within %d s\n", kMostFillSeconds);
        return 1;
    }
    const size_t afterCount = std::min<size_t>(std::max<size_t>(during.size(), 20), size_t(mostAfter));
    while (after.size() < afterCount) {
        QThread::msleep(kGapMs);
        after.push_back(storeOne(++id));
    }
    history->unInit();

    std::printf("fill of %lld messages: %.1f s; one message every %d ms\n", static_cast<long long>(rows), fillSeconds,
                kGapMs);
    print("during the fill", during);
    print("after the fill", after);
    const double aim = 2 * percentile(after, 0.99) + 5;
    std::printf("  p99 during %.3f ms against the aim 2x after + 5 ms = %.3f ms: %s\n", percentile(during, 0.99),
                aim, percentile(during, 0.99) <= aim ? "met" : "NOT met");
    std::printf("load after: %s\n", bench::loadAverage().c_str());
    return 0;
}
