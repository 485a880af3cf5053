// Opening the chat history as the log-in does, each open in a fresh process,
// wall clock, on files of 1k, 100k and 1M messages on the disk of the given
// folder (a real disk, not tmpfs: an open that writes pays its syncs there).
//
// 1. A clean open (the file was closed cleanly before): IMMsgHistory's open
//    (setCachePath) and its first read of a conversation, against SQLite's
//    own open of the same file (sqlite3_open_v2) and the same first read,
//    the two in strict alternation. Aim: ours at most 2x SQLite's + 5 ms,
//    and no write (no frame in the journal while open, the file's time
//    unchanged).
// 2. The open after an end that did not close the file (no clean-close mark)
//    against a clean open, alternating: open to the first read. Aim: at
//    most 1.15x. Each unclean run then starts its full check beside it, as
//    the program does once its window shows, and reports how long that
//    took on its own thread.
// 3. The first open of a file the last version left (it lacks an index of
//    this version), closed cleanly ("last/cl") or not ("last/uncl"), each
//    on a fresh copy, against the clean open of the current file: the index
//    is made after the open, beside the program. Aim: at most 1.15x.
// 4. The first open of a file of the version before the search index
//    ("prev", closed cleanly, each on a fresh copy) against the clean open
//    of the current file: the index's objects and its rows are made by
//    the background work. Aim: at most 1.15x. Its close half a
//    second after the open, while the fill runs, is timed too (wall clock;
//    aim: 50 ms), beside the close of the current file.
//
// Figures: min / median / max over the pairs of the time ratio (1.0 = as
// fast, above = slower), and the medians of each in ms.
//
// Usage: bench_historyopen [folder] [largest rows] [pairs]

#include "benchhistory.h"
#include "benchtiming.h"
#include "immsgmanager/immsghistory.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <sys/vfs.h>

namespace {

constexpr int kChildTimeoutMs = 120 * 1000;
constexpr long kTmpfsMagic = 0x01021994;

// ---- the children: one open each, timed from inside ----

double msSince(const QElapsedTimer &clock)
{
    return double(clock.nsecsElapsed()) / 1e6;
}

// SQLite's open and the first read of a conversation, as a caller of the
// library writes them.
int childSqlite(const QString &path)
{
    const QByteArray file = QFile::encodeName(path);
    QElapsedTimer clock;
    clock.start();
    sqlite3 *db = nullptr;
    bool read = false;
    if (sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT svrmsgid FROM history_table WHERE toId = ?1 AND fromId = ?2 LIMIT 1", -1,
                               &statement, nullptr)
            == SQLITE_OK) {
            sqlite3_bind_int64(statement, 1, bench::kHistoryPeer);
            sqlite3_bind_int64(statement, 2, bench::kHistoryOwner);
            read = sqlite3_step(statement) == SQLITE_ROW;
        }
        sqlite3_finalize(statement);
    }
    const double ms = msSince(clock);
    sqlite3_close(db);
    std::printf("%.4f 0 -1 -1\n", ms);
    return read ? 0 : 1;
}

// IMMsgHistory's open as the log-in makes it and its first read of a
// conversation; the bytes in the journal right after the open (frames of a
// write). With check, then the full check a file without the clean-close
// mark owes, started as the program does once its window shows. Then the
// close, with pause half a second after the open (the background work
// under way).
int childOurs(const QString &cache, bool check, bool pause = false)
{
    IMMsgHistory::setWarningHandler([](const QString &title, const QString &text) {
        std::fprintf(stderr, "warning: %s: %s\n", qPrintable(title), qPrintable(text));
    });
    bench::setHistoryOwner();
    QElapsedTimer clock;
    clock.start();
    IMMsgHistory::instance()->setCachePath(cache);
    const qint64 journal = QFileInfo(bench::historyFile(cache) + QStringLiteral("-wal")).size();
    const bool read = IMMsgHistory::instance()->communicationOrNot(bench::kHistoryPeer);
    const double ms = msSince(clock);
    double checkMs = -1;
    if (check) {
        QSignalSpy checked(IMMsgHistory::instance(), &IMMsgHistory::deferredCheckEnded);
        QElapsedTimer checking;
        checking.start();
        IMMsgHistory::instance()->startDeferredChecks();
        if (!checked.wait(kChildTimeoutMs) || checked.first().first().toBool())
            return 2;
        checkMs = msSince(checking);
    }
    if (pause)
        QTest::qWait(500);
    QElapsedTimer closing;
    closing.start();
    IMMsgHistory::instance()->unInit();
    const double closeMs = msSince(closing);
    std::printf("%.4f %lld %.1f %.4f\n", ms, static_cast<long long>(journal), checkMs, closeMs);
    return read ? 0 : 1;
}

// ---- the parent ----

struct ChildRun
{
    double ms = -1;
    qint64 journal = 0;
    double checkMs = -1;
    double closeMs = -1;
};

ChildRun runChild(const QStringList &arguments)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), QStringList(QStringLiteral("--child")) << arguments);
    ChildRun run;
    if (!child.waitForFinished(kChildTimeoutMs) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        std::fprintf(stderr, "child %s failed (exit code %d)\n", qPrintable(arguments.join(QLatin1Char(' '))),
                     child.exitCode());
        return run;
    }
    const QList<QByteArray> fields = child.readAllStandardOutput().simplified().split(' ');
    if (fields.size() == 4) {
        run.ms = fields.at(0).toDouble();
        run.journal = fields.at(1).toLongLong();
        run.checkMs = fields.at(2).toDouble();
        run.closeMs = fields.at(3).toDouble();
    }
    return run;
}

struct Pairs
{
    std::vector<double> ratios;
    std::vector<double> baseline;
    std::vector<double> work;
    std::vector<double> checks;
    std::vector<double> baseCloses;
    std::vector<double> closes;
    qint64 journal = 0;
    bool failed = false;

    void add(const ChildRun &a, const ChildRun &b)
    {
        if (a.ms <= 0 || b.ms <= 0) {
            failed = true;
            return;
        }
        baseline.push_back(a.ms);
        work.push_back(b.ms);
        ratios.push_back(b.ms / a.ms);
        journal = std::max({journal, a.journal, b.journal});
        if (b.checkMs >= 0)
            checks.push_back(b.checkMs);
        if (a.closeMs >= 0 && b.closeMs >= 0) {
            baseCloses.push_back(a.closeMs);
            closes.push_back(b.closeMs);
        }
    }
};

void printPairs(const char *label, qint64 rows, const Pairs &p, double aimMs, const char *aim)
{
    const bench::Ratios r = bench::summarize(p.ratios);
    const double baseMs = bench::medianOf(p.baseline);
    const double workMs = bench::medianOf(p.work);
    std::printf("  %-8s %9lld %7.2f %7.2f %7.2f %10.3f %10.3f %10.3f  %s\n", label, static_cast<long long>(rows),
                r.min, r.median, r.max, workMs, baseMs, aimMs, p.failed ? "FAILED" : aim);
}

const char *within(bool yes)
{
    return yes ? "within" : "ABOVE";
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() > 2 && args.at(1) == QLatin1String("--child")) {
        if (args.at(2) == QLatin1String("sqlite") && args.size() > 3)
            return childSqlite(args.at(3));
        if (args.at(2) == QLatin1String("ours") && args.size() > 3)
            return childOurs(args.at(3), false);
        if (args.at(2) == QLatin1String("paused") && args.size() > 3)
            return childOurs(args.at(3), false, true);
        if (args.at(2) == QLatin1String("unclean") && args.size() > 3)
            return childOurs(args.at(3), true);
        return 64;
    }
    IMMsgHistory::setWarningHandler([](const QString &title, const QString &text) {
        std::fprintf(stderr, "warning: %s: %s\n", qPrintable(title), qPrintable(text));
    });
    bench::setHistoryOwner();
    const QString where = args.size() > 1 ? args.at(1) : QDir::currentPath();
    QTemporaryDir temp(where + QStringLiteral("/historyopen-XXXXXX"));
    const qint64 largest = args.size() > 2 ? args.at(2).toLongLong() : 1'000'000;
    const int pairs = args.size() > 3 ? std::max(3, args.at(3).toInt()) : 15;
    if (!temp.isValid())
        return 2;
    struct statfs disk {};
    if (::statfs(QFile::encodeName(temp.path()).constData(), &disk) == 0 && long(disk.f_type) == kTmpfsMagic)
        std::printf("NOTE: %s is on tmpfs; syncs cost nothing there\n", qPrintable(temp.path()));

    std::printf("load before: %s\n", bench::loadAverage().c_str());
    std::printf("History open in a fresh process, open to the first read of a conversation, wall clock, %d pairs\n",
                pairs);
    std::printf("  %-8s %9s %7s %7s %7s %10s %10s %10s\n", "", "rows", "min", "median", "max", "ours ms", "base ms",
                "aim ms");
    for (qint64 rows : {qint64(1000), qint64(100'000), qint64(1'000'000)}) {
        if (rows > largest)
            break;
        const QString cache = temp.filePath(QStringLiteral("rows-%1").arg(rows));
        if (!bench::makeHistory(cache, rows)) {
            std::fprintf(stderr, "could not make the history of %lld rows\n", static_cast<long long>(rows));
            return 1;
        }
        const QString file = bench::historyFile(cache);
        const QString mark = file + QStringLiteral(".clean");

        // 1. Clean open against SQLite's open; each of ours closes cleanly.
        const QDateTime modified = QFileInfo(file).fileTime(QFileDevice::FileModificationTime);
        Pairs clean;
        for (int pair = 0; pair < pairs; ++pair) {
            const ChildRun base = runChild({QStringLiteral("sqlite"), file});
            clean.add(base, runChild({QStringLiteral("ours"), cache}));
        }
        const bool unchanged = QFileInfo(file).fileTime(QFileDevice::FileModificationTime) == modified;
        const double cleanAim = 2 * bench::medianOf(clean.baseline) + 5;
        printPairs("clean", rows, clean, cleanAim, within(bench::medianOf(clean.work) <= cleanAim));
        std::printf("  %-8s %9s journal bytes after the open: %lld; file's time %s\n", "", "",
                    static_cast<long long>(clean.journal), unchanged ? "unchanged (no write)" : "CHANGED (written)");

        // 2. After an end that did not close it, against a clean open; the
        // unclean run's full check passes and marks the file again.
        Pairs unclean;
        for (int pair = 0; pair < pairs; ++pair) {
            const ChildRun base = runChild({QStringLiteral("ours"), cache});
            QFile::remove(mark);
            unclean.add(base, runChild({QStringLiteral("unclean"), cache}));
            if (!QFileInfo::exists(mark))
                unclean.failed = true;
        }
        const double uncleanAim = 1.15 * bench::medianOf(unclean.baseline);
        printPairs("unclean", rows, unclean, uncleanAim, within(bench::medianOf(unclean.work) <= uncleanAim));
        std::printf("  %-8s %9s full check beside it, on its own thread: %.1f ms (median)   %.1f MB\n", "", "",
                    bench::medianOf(unclean.checks), double(QFileInfo(file).size()) / 1e6);

        // 3. A file the last version left (without the index of the failed
        // sends), closed cleanly or not, each run on a fresh copy, against
        // the clean open of the current file. Aim: as 2.
        const QString lastTemplate = temp.filePath(QStringLiteral("last-%1.db").arg(rows));
        const QString lastCache = temp.filePath(QStringLiteral("last-%1").arg(rows));
        const QString lastFile = bench::historyFile(lastCache);
        QDir().mkpath(QFileInfo(lastFile).path());
        QFile::setPermissions(QFileInfo(lastFile).path(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        {
            sqlite3 *db = nullptr;
            const bool made = QFile::copy(file, lastTemplate)
                && sqlite3_open_v2(QFile::encodeName(lastTemplate).constData(), &db, SQLITE_OPEN_READWRITE, nullptr)
                    == SQLITE_OK
                && bench::sqliteExec(db, "DROP INDEX history_failed_sends;");
            sqlite3_close(db);
            if (!made)
                return 1;
        }
        for (const bool closed : {true, false}) {
            Pairs last;
            for (int pair = 0; pair < pairs; ++pair) {
                const ChildRun base = runChild({QStringLiteral("ours"), cache});
                for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm"),
                                              QStringLiteral(".clean")})
                    QFile::remove(lastFile + suffix);
                if (!QFile::copy(lastTemplate, lastFile))
                    return 1;
                if (closed) {
                    QFile marker(lastFile + QStringLiteral(".clean"));
                    if (!marker.open(QIODevice::WriteOnly))
                        return 1;
                }
                last.add(base, runChild({QStringLiteral("ours"), lastCache}));
            }
            const double lastAim = 1.15 * bench::medianOf(last.baseline);
            printPairs(closed ? "last/cl" : "last/uncl", rows, last, lastAim,
                       within(bench::medianOf(last.work) <= lastAim));
        }

        // 4. A file of the version before the search index: its objects
        // gone, closed cleanly, each run on a fresh copy.
        const QString prevTemplate = temp.filePath(QStringLiteral("prev-%1.db").arg(rows));
        const QString prevCache = temp.filePath(QStringLiteral("prev-%1").arg(rows));
        const QString prevFile = bench::historyFile(prevCache);
        QDir().mkpath(QFileInfo(prevFile).path());
        QFile::setPermissions(QFileInfo(prevFile).path(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        {
            sqlite3 *db = nullptr;
            const bool made = QFile::copy(file, prevTemplate)
                && sqlite3_open_v2(QFile::encodeName(prevTemplate).constData(), &db, SQLITE_OPEN_READWRITE, nullptr)
                    == SQLITE_OK
                && bench::sqliteExec(db, "DROP TRIGGER history_search_insert; DROP TRIGGER history_search_delete; "
                                         "DROP TRIGGER history_search_update; DROP TABLE history_search; "
                                         "DROP TABLE history_search_todo; DROP TABLE history_search_pending; "
                                         "DROP TABLE history_search_own_rows; VACUUM;");
            sqlite3_close(db);
            if (!made)
                return 1;
        }
        Pairs prev;
        for (int pair = 0; pair < pairs; ++pair) {
            const ChildRun base = runChild({QStringLiteral("paused"), cache});
            for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm"),
                                          QStringLiteral(".clean")})
                QFile::remove(prevFile + suffix);
            QFile marker(prevFile + QStringLiteral(".clean"));
            if (!QFile::copy(prevTemplate, prevFile) || !marker.open(QIODevice::WriteOnly))
                return 1;
            prev.add(base, runChild({QStringLiteral("paused"), prevCache}));
        }
        const double prevAim = 1.15 * bench::medianOf(prev.baseline);
        printPairs("prev", rows, prev, prevAim, within(bench::medianOf(prev.work) <= prevAim));
        const double prevClose = bench::medianOf(prev.closes);
        std::printf("  %-8s %9s its close during the fill: %.1f ms (median, max %.1f), the current file's %.1f ms; "
                    "aim 50 ms: %s\n",
                    "", "", prevClose, prev.closes.empty() ? -1.0 : *std::max_element(prev.closes.begin(), prev.closes.end()),
                    bench::medianOf(prev.baseCloses), within(prevClose <= 50));
    }
    std::printf("load after: %s\n", bench::loadAverage().c_str());
    return 0;
}
