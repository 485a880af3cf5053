// Opening the chat history as the log-in does (IMMsgHistory::setCachePath,
// then its close) on files of 1k, 100k and 1M messages, against SQLite's
// own open of the same file (sqlite3_open_v2, one read of the schema,
// close), the two in strict alternation. The file was closed cleanly before
// every open, as a normal start finds it. Then, once per size, the open
// after an end that did not close the file, which checks the whole file.
//
// Figures: min / median / max over the pairs of the time ratio ours /
// SQLite's (1.0 = as fast, above = slower), and the medians of each in ms
// beside the aim (ours at most 2x SQLite's + 5 ms). CPU time of the thread.
//
// Usage: bench_historyopen [folder] [largest rows]   (folder: where the files go)

#include "benchtiming.h"
#include "immsgmanager/immsghistory.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>
#include <string>

namespace {

constexpr int kPairs = 21;
constexpr qint64 kMinBatchNs = 20'000'000;

bool exec(sqlite3 *db, const char *sql)
{
    char *error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "sqlite: %s\n", error ? error : "?");
        sqlite3_free(error);
        return false;
    }
    return true;
}

// A history of `rows` messages in the program's own layout: made by the
// program, filled through SQLite (about 150 bytes a row), closed cleanly by
// the program.
bool makeHistory(const QString &cache, qint64 rows)
{
    IMMsgHistory::instance()->setCachePath(cache);
    IMMsgHistory::instance()->unInit();
    const QByteArray file = QFile::encodeName(cache + QStringLiteral("/history/chat.db"));
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return false;
    const std::string fill =
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(rows)
        + ") INSERT INTO history_table (svrmsgid, msgtime, fromId, toId, dataType, headImg, msgcontent) "
          "SELECT i, 1700000000 + i, CASE WHEN i % 2 THEN 7 ELSE 1000 + i % 50 END, "
          "CASE WHEN i % 2 THEN 1000 + i % 50 ELSE 7 END, 11, 'head.png', "
          "printf('message %d about the market today, %.60c', i, 'x') FROM n;";
    const bool ok = exec(db, "BEGIN") && exec(db, fill.c_str()) && exec(db, "COMMIT");
    sqlite3_close(db);
    if (!ok)
        return false;
    // The program closes it once, so the next open finds it closed cleanly.
    IMMsgHistory::instance()->setCachePath(cache);
    IMMsgHistory::instance()->unInit();
    return true;
}

void sqliteOpen(const QByteArray &file)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &statement, nullptr) == SQLITE_OK)
            sqlite3_step(statement);
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    IMMsgHistory::setWarningHandler([](const QString &title, const QString &text) {
        std::fprintf(stderr, "warning: %s: %s\n", qPrintable(title), qPrintable(text));
    });
    const QStringList args = app.arguments();
    QTemporaryDir temp(args.size() > 1 ? args.at(1) + QStringLiteral("/historyopen-XXXXXX") : QString());
    const qint64 largest = args.size() > 2 ? args.at(2).toLongLong() : 1'000'000;
    if (!temp.isValid())
        return 2;

    std::printf("load before: %s\n", bench::loadAverage().c_str());
    std::printf("History open, time of ours / sqlite3_open_v2 + one read, clean close before each\n");
    std::printf("  %-12s %8s %8s %8s %10s %10s %10s %8s\n", "rows", "min", "median", "max", "ours ms",
                "sqlite ms", "2x+5 ms", "MB");
    for (qint64 rows : {qint64(1000), qint64(100'000), qint64(1'000'000)}) {
        if (rows > largest)
            break;
        const QString cache = temp.filePath(QStringLiteral("rows-%1").arg(rows));
        if (!makeHistory(cache, rows)) {
            std::fprintf(stderr, "could not make the history of %lld rows\n", static_cast<long long>(rows));
            return 1;
        }
        const QString path = cache + QStringLiteral("/history/chat.db");
        const QByteArray file = QFile::encodeName(path);
        const auto ours = [&] {
            IMMsgHistory::instance()->setCachePath(cache);
            IMMsgHistory::instance()->unInit();
        };
        const bench::Ratios r =
            bench::interleaved([&] { sqliteOpen(file); }, ours, true, kPairs, kMinBatchNs);
        const double oursMs = r.workNs / 1e6;
        const double sqliteMs = r.baselineNs / 1e6;
        std::printf("  %-12lld %8.2f %8.2f %8.2f %10.3f %10.3f %10.3f %8.1f  %s\n", static_cast<long long>(rows),
                    r.min, r.median, r.max, oursMs, sqliteMs, 2 * sqliteMs + 5,
                    double(QFileInfo(path).size()) / 1e6, oursMs <= 2 * sqliteMs + 5 ? "within" : "ABOVE");

        // After an end that did not close the file: no clean-close mark.
        QFile::remove(path + QStringLiteral(".clean"));
        const qint64 start = bench::threadCpuNs();
        ours();
        std::printf("  %-12s %41s %10.3f\n", "  unclean end", "", double(bench::threadCpuNs() - start) / 1e6);
    }
    std::printf("load after: %s\n", bench::loadAverage().c_str());
    return 0;
}
