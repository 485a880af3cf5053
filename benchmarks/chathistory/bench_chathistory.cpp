// Stores chat messages as one page, against baselines that run in strict
// alternation with it, on copies of the same fresh file of the history's own
// layout (tables, indexes, WAL journal, synchronous = NORMAL):
//
//  - whole process (5,000 messages): a process of ours that opens the file
//    (with all of its checks), stores the page and closes, against the
//    sqlite3 command running one transaction of the same inserts on the
//    file. Wall time of each process from start to exit; the time our
//    process spends making the test messages (which a real one receives) is
//    measured by it and taken off. Speed ratio (above 1 = ours faster).
//  - in process (5,000 and 50,000 messages, then a page of 500 more on the
//    same file): IMMsgHistory::addMessage on an open file, against the
//    sqlite3 C API doing the history's insert, prepared once, bound by
//    position, in one transaction: into a file of the layout without the
//    search index (its table and triggers dropped: what the store cost before
//    the index), and into a file of the same schema as ours (the triggers
//    write the index). Time ratios ours / baseline (below 1 = ours faster),
//    wall clock and thread CPU, and the milliseconds of each. Ours adds its
//    texts to the index in the background after the commit: how long from
//    the end of the batch's store until the index holds the batch and the
//    page (wall clock) is printed too.
//
// Each ratio is min / median / max over the pairs.
//
// Usage: bench_chathistory [folder] [pairs] [sizes, e.g. 5000,50000]

#include "benchtiming.h"
#include "immsgmanager/historysearchindex.h"
#include "immsgmanager/immsghistory.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kRows = 5000;
constexpr int kPageRows = 500;
constexpr int kDefaultPairs = 15;
constexpr qint64 kOwn = 7;
constexpr qint64 kPeer = 1001;
constexpr auto kChildFlag = "--store-page";

// A page as the server sends one, newest first; the history writes a page
// from its end, so the rows go into the file oldest first.
QList<MessageDef::Message> makeMessages(int rows = kRows, qint64 firstId = 100000)
{
    QList<MessageDef::Message> messages;
    messages.reserve(rows);
    for (int i = rows; i >= 1; --i) {
        MessageDef::Message message;
        message.svrmsgid = firstId + i;
        message.dataType = 11;
        message.msgtime = 1700000000u + static_cast<unsigned int>(i);
        message.fromId = i % 2 ? kPeer : kOwn;
        message.toId = i % 2 ? kOwn : kPeer;
        message.headImg = QStringLiteral("head/%1.png").arg(message.fromId);
        message.content.text = QStringLiteral("message %1: what's the close of 600%2 today?")
                                   .arg(i)
                                   .arg(i % 1000, 3, 10, QLatin1Char('0'));
        messages << message;
    }
    return messages;
}

QString sqlText(const QString &text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// The history's own insert of a text message, in one transaction, with the
// history's sync setting, the rows in the order the history writes them.
QByteArray insertScript(const QList<MessageDef::Message> &messages)
{
    QString script = QStringLiteral("PRAGMA synchronous = NORMAL;\nBEGIN;\n");
    for (auto it = messages.crbegin(); it != messages.crend(); ++it) {
        const MessageDef::Message &m = *it;
        script += QStringLiteral("INSERT INTO history_table (svrmsgid, dataType, msgtime, msgcontent, "
                                 "fromId, toId, headImg) VALUES (%1, %2, %3, %4, %5, %6, %7) "
                                 "ON CONFLICT (svrmsgid) DO NOTHING;\n")
                      .arg(m.svrmsgid)
                      .arg(m.dataType)
                      .arg(m.msgtime)
                      .arg(sqlText(m.content.text))
                      .arg(m.fromId)
                      .arg(m.toId)
                      .arg(sqlText(m.headImg));
    }
    script += QStringLiteral("COMMIT;\n");
    return script.toUtf8();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

bool replaceFile(const QString &from, const QString &to)
{
    QFile::remove(to);
    QFile::remove(to + QStringLiteral("-wal"));
    QFile::remove(to + QStringLiteral("-shm"));
    return QFile::copy(from, to);
}

// Wall time of a process from start to exit; -1 on failure.
qint64 runProcess(const QString &program, const QStringList &args, const QString &input, QByteArray *output)
{
    QProcess process;
    if (!input.isEmpty())
        process.setStandardInputFile(input);
    QElapsedTimer clock;
    clock.start();
    process.start(program, args);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), process.readAllStandardError().constData());
        return -1;
    }
    const qint64 elapsed = clock.nsecsElapsed();
    if (output)
        *output = process.readAllStandardOutput();
    return elapsed;
}

int storedRows(const QString &file)
{
    sqlite3 *db = nullptr;
    int rows = -1;
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *count = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT count(*) FROM history_table", -1, &count, nullptr) == SQLITE_OK
            && sqlite3_step(count) == SQLITE_ROW)
            rows = sqlite3_column_int(count, 0);
        sqlite3_finalize(count);
    }
    sqlite3_close(db);
    return rows;
}

// The process of ours: open the history of `cache`, store the page, close.
// Prints the nanoseconds it spent making the messages.
int storePage(const QString &cache)
{
    IMMsgHistory::setWarningHandler([](const QString &title, const QString &text) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(text));
    });
    QElapsedTimer making;
    making.start();
    const QList<MessageDef::Message> messages = makeMessages();
    const qint64 makingNs = making.nsecsElapsed();
    IMMsgHistory *history = IMMsgHistory::instance();
    history->setCachePath(cache);
    history->addMessage(messages);
    history->unInit();
    std::printf("%lld\n", static_cast<long long>(makingNs));
    return 0;
}

// The messages as a C program would hold them: UTF-8 text.
struct CRow
{
    qint64 svrmsgid;
    int dataType;
    qint64 msgtime;
    std::string text;
    qint64 fromId;
    qint64 toId;
    std::string headImg;
};

// SQLite's C API alone, on an open connection: the history's insert of a
// text message, prepared once, bound by position, one transaction.
bool insertWithCApi(sqlite3 *db, const std::vector<CRow> &rows)
{
    sqlite3_stmt *insert = nullptr;
    if (sqlite3_prepare_v3(db,
                           "INSERT INTO history_table (svrmsgid, dataType, msgtime, msgcontent, fromId, toId, "
                           "headImg) VALUES (?, ?, ?, ?, ?, ?, ?) ON CONFLICT (svrmsgid) DO NOTHING",
                           -1, SQLITE_PREPARE_PERSISTENT, &insert, nullptr)
        != SQLITE_OK)
        return false;
    bool ok = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    for (const CRow &row : rows) {
        if (!ok)
            break;
        sqlite3_bind_int64(insert, 1, row.svrmsgid);
        sqlite3_bind_int(insert, 2, row.dataType);
        sqlite3_bind_int64(insert, 3, row.msgtime);
        sqlite3_bind_text(insert, 4, row.text.data(), int(row.text.size()), SQLITE_STATIC);
        sqlite3_bind_int64(insert, 5, row.fromId);
        sqlite3_bind_int64(insert, 6, row.toId);
        sqlite3_bind_text(insert, 7, row.headImg.data(), int(row.headImg.size()), SQLITE_STATIC);
        ok = sqlite3_step(insert) == SQLITE_DONE;
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    return sqlite3_exec(db, ok ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr) == SQLITE_OK && ok;
}

void printHeader(const char *title)
{
    std::printf("%s\n  %-40s %8s %8s %8s\n", title, "", "min", "median", "max");
}

std::vector<CRow> cRowsOf(const QList<MessageDef::Message> &messages)
{
    // In the order the history writes them.
    std::vector<CRow> rows;
    for (auto it = messages.crbegin(); it != messages.crend(); ++it) {
        const MessageDef::Message &m = *it;
        rows.push_back({m.svrmsgid, m.dataType, qint64(m.msgtime), m.content.text.toStdString(), m.fromId, m.toId,
                        m.headImg.toStdString()});
    }
    return rows;
}

qint64 wallNs(const QElapsedTimer &clock)
{
    return clock.nsecsElapsed();
}

// Wall and thread CPU nanoseconds of one store.
struct Cost
{
    double wallMs = 0;
    double cpuMs = 0;
};

template<typename Work>
Cost costOf(Work work, bool *ok)
{
    QElapsedTimer clock;
    const qint64 cpu = bench::threadCpuNs();
    clock.start();
    *ok = work();
    const qint64 wall = wallNs(clock);
    return {wall / 1e6, (bench::threadCpuNs() - cpu) / 1e6};
}

// The C API's store on a copy of `from`: the rows, then the page.
bool cApiStore(const QString &from, const QString &file, const std::vector<CRow> &rows, const std::vector<CRow> &page,
               Cost *rowsCost, Cost *pageCost)
{
    if (!replaceFile(from, file))
        return false;
    sqlite3 *db = nullptr;
    bool ok = sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK
        && sqlite3_exec(db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr)
            == SQLITE_OK;
    bool stored = false;
    if (ok) {
        *rowsCost = costOf([&] { return insertWithCApi(db, rows); }, &stored);
        ok = stored;
    }
    if (ok) {
        *pageCost = costOf([&] { return insertWithCApi(db, page); }, &stored);
        ok = stored;
    }
    sqlite3_close(db);
    return ok && storedRows(file) == int(rows.size() + page.size());
}

struct Series
{
    const char *name;
    std::vector<double> wallMs, cpuMs, pageWallMs, pageCpuMs;

    void add(const Cost &rows, const Cost &page)
    {
        wallMs.push_back(rows.wallMs);
        cpuMs.push_back(rows.cpuMs);
        pageWallMs.push_back(page.wallMs);
        pageCpuMs.push_back(page.cpuMs);
    }
};

std::vector<double> ratiosOf(const std::vector<double> &ours, const std::vector<double> &base)
{
    std::vector<double> ratios;
    for (size_t i = 0; i < ours.size() && i < base.size(); ++i)
        ratios.push_back(ours[i] / base[i]);
    return ratios;
}

void printSeries(const Series &ours, const Series &base)
{
    const std::string name = std::string("ours / ") + base.name;
    bench::printRatios((name + ", wall").c_str(), bench::summarize(ratiosOf(ours.wallMs, base.wallMs)));
    bench::printRatios((name + ", CPU").c_str(), bench::summarize(ratiosOf(ours.cpuMs, base.cpuMs)));
    bench::printRatios((name + ", page wall").c_str(),
                       bench::summarize(ratiosOf(ours.pageWallMs, base.pageWallMs)));
}

void printMedians(const Series &series)
{
    std::printf("  %-40s rows %8.2f ms wall %8.2f ms CPU; page of %d: %6.2f ms wall (max %6.2f) %6.2f ms CPU\n",
                series.name, bench::medianOf(series.wallMs), bench::medianOf(series.cpuMs), kPageRows,
                bench::medianOf(series.pageWallMs),
                *std::max_element(series.pageWallMs.begin(), series.pageWallMs.end()),
                bench::medianOf(series.pageCpuMs));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args.at(1) == QLatin1String(kChildFlag))
        return storePage(args.at(2));

    const QString base = args.size() > 1 ? args.at(1) : QDir::tempPath();
    const int pairs = args.size() > 2 ? std::max(5, args.at(2).toInt()) : kDefaultPairs;
    QList<int> sizes = {kRows, 50000};
    if (args.size() > 3) {
        sizes.clear();
        for (const QString &size : args.at(3).split(QLatin1Char(',')))
            sizes << std::max(1, size.toInt());
    }

    IMMsgHistory::setWarningHandler([](const QString &title, const QString &text) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(text));
    });
    QTemporaryDir dir(base + QStringLiteral("/bench_chathistory-XXXXXX"));
    if (!dir.isValid()) {
        std::fprintf(stderr, "cannot create a folder under %s\n", qPrintable(base));
        return 1;
    }
    const QList<MessageDef::Message> messages = makeMessages();
    const QString insertFile = dir.filePath(QStringLiteral("insert.sql"));
    if (!writeFile(insertFile, insertScript(messages))) {
        std::fprintf(stderr, "cannot write the script\n");
        return 1;
    }

    // The templates: a fresh file made by the history itself, closed, and the
    // same without the search index's objects.
    IMMsgHistory *history = IMMsgHistory::instance();
    const QString templateCache = dir.filePath(QStringLiteral("template"));
    history->setCachePath(templateCache);
    history->unInit();
    const QString templateFile = templateCache + QStringLiteral("/history/chat.db");
    const QString plainFile = dir.filePath(QStringLiteral("plain-template.db"));
    {
        sqlite3 *db = nullptr;
        const bool made = replaceFile(templateFile, plainFile)
            && sqlite3_open_v2(QFile::encodeName(plainFile).constData(), &db, SQLITE_OPEN_READWRITE, nullptr)
                == SQLITE_OK
            && sqlite3_exec(db,
                            "BEGIN; DROP TRIGGER IF EXISTS history_search_insert; "
                            "DROP TRIGGER IF EXISTS history_search_delete; "
                            "DROP TRIGGER IF EXISTS history_search_update; DROP TABLE IF EXISTS history_search; "
                            "DROP TABLE IF EXISTS history_search_todo; DROP TABLE IF EXISTS history_search_own_rows; "
                            "DROP TABLE IF EXISTS history_search_pending; "
                            "COMMIT;",
                            nullptr, nullptr, nullptr)
                == SQLITE_OK;
        sqlite3_close(db);
        if (!made || storedRows(templateFile) != 0 || storedRows(plainFile) != 0) {
            std::fprintf(stderr, "no template files\n");
            return 1;
        }
    }

    const QString baselineFile = dir.filePath(QStringLiteral("baseline.db"));
    const QString ourCache = dir.filePath(QStringLiteral("ours"));
    const QString ourFile = ourCache + QStringLiteral("/history/chat.db");
    QDir().mkpath(ourCache + QStringLiteral("/history"));
    QFile::setPermissions(ourCache + QStringLiteral("/history"), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                                    | QFileDevice::ExeOwner);
    const QString self = QCoreApplication::applicationFilePath();

    std::printf("load before: %s\n", bench::loadAverage().c_str());
    std::printf("chat history, %d pairs, files under %s\n", pairs, qPrintable(base));

    // Whole process: the sqlite3 command, then ours.
    std::vector<double> wholeRatios, cliMs, oursMs;
    for (int pair = 0; pair < pairs; ++pair) {
        if (!replaceFile(templateFile, baselineFile))
            return 1;
        const qint64 cli = runProcess(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), baselineFile},
                                      insertFile, nullptr);
        if (cli < 0 || storedRows(baselineFile) != kRows)
            return 1;
        if (!replaceFile(templateFile, ourFile))
            return 1;
        QByteArray making;
        const qint64 ours = runProcess(self, {QLatin1String(kChildFlag), ourCache}, QString(), &making);
        if (ours < 0 || storedRows(ourFile) != kRows)
            return 1;
        const double oursNs = double(ours) - making.trimmed().toDouble();
        wholeRatios.push_back(double(cli) / oursNs);
        cliMs.push_back(cli / 1e6);
        oursMs.push_back(oursNs / 1e6);
    }
    printHeader("whole process, 5000 messages, speed of ours / sqlite3 command");
    bench::printRatios("whole process / sqlite3 command", bench::summarize(wholeRatios));
    std::printf("  medians: sqlite3 command %.1f ms, our process %.1f ms (wall)\n", bench::medianOf(cliMs),
                bench::medianOf(oursMs));

    for (const int rows : sizes) {
        const QList<MessageDef::Message> batch = makeMessages(rows);
        const QList<MessageDef::Message> page = makeMessages(kPageRows, 100000 + rows);
        const std::vector<CRow> cBatch = cRowsOf(batch);
        const std::vector<CRow> cPage = cRowsOf(page);
        Series plain{"C API, layout without the index", {}, {}, {}, {}};
        Series same{"C API, same schema (triggers)", {}, {}, {}, {}};
        Series ours{"ours (IMMsgHistory::addMessage)", {}, {}, {}, {}};
        std::vector<double> wholeAgainMs;
        for (int pair = 0; pair < pairs; ++pair) {
            Cost rowsCost, pageCost;
            if (!cApiStore(plainFile, baselineFile, cBatch, cPage, &rowsCost, &pageCost))
                return 1;
            plain.add(rowsCost, pageCost);
            if (!cApiStore(templateFile, baselineFile, cBatch, cPage, &rowsCost, &pageCost))
                return 1;
            same.add(rowsCost, pageCost);

            if (!replaceFile(templateFile, ourFile))
                return 1;
            history->setCachePath(ourCache);
            bool ok = true;
            QElapsedTimer sinceBatch;
            rowsCost = costOf([&] { history->addMessage(batch); return true; }, &ok);
            sinceBatch.start();
            pageCost = costOf([&] { history->addMessage(page); return true; }, &ok);
            while (!HistorySearchIndex::isComplete() && sinceBatch.elapsed() < 120000)
                QThread::usleep(200);
            wholeAgainMs.push_back(sinceBatch.nsecsElapsed() / 1e6);
            if (!HistorySearchIndex::isComplete()) {
                std::fprintf(stderr, "the index never held the batch\n");
                return 1;
            }
            history->unInit();
            if (storedRows(ourFile) != rows + kPageRows)
                return 1;
            ours.add(rowsCost, pageCost);
        }
        printHeader(qPrintable(QStringLiteral("in process, %1 messages, then a page of %2; time of ours / baseline")
                                   .arg(rows)
                                   .arg(kPageRows)));
        printSeries(ours, plain);
        printSeries(ours, same);
        std::printf("  medians:\n");
        printMedians(plain);
        printMedians(same);
        printMedians(ours);
        std::printf("  ours: the index whole again %.1f ms (median; max %.1f) after the batch's store\n",
                    bench::medianOf(wholeAgainMs), *std::max_element(wholeAgainMs.begin(), wholeAgainMs.end()));
    }
    std::printf("load after: %s\n", bench::loadAverage().c_str());
    return 0;
}

