// Stores 5,000 chat messages as one page, as ratios to two baselines that
// run in strict alternation with it, pair by pair, on copies of the same
// fresh file of the history's own layout (tables, indexes, WAL journal,
// synchronous = NORMAL):
//
//  - whole process: a process of ours that opens the file (with all of its
//    checks), stores the page and closes, against the sqlite3 command
//    running one transaction of the same inserts on the file. Wall time of
//    each process from start to exit; the time our process spends making the
//    test messages (which a real one receives) is measured by it and taken
//    off.
//  - in process: IMMsgHistory::addMessage of the page on an open file,
//    against the sqlite3 C API doing the same statement, bound by position,
//    in one transaction. CPU time of the thread.
//
// Each figure is min / median / max over the pairs of the speed ratio
// ours / baseline (1.0 = as fast as the baseline, above = faster).
//
// Usage: bench_chathistory [folder] [pairs]   (folder: where the files go)

#include "benchtiming.h"
#include "immsgmanager/immsghistory.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kRows = 5000;
constexpr int kDefaultPairs = 41;
constexpr qint64 kOwn = 7;
constexpr qint64 kPeer = 1001;
constexpr auto kChildFlag = "--store-page";

// A page as the server sends one, newest first; the history writes a page
// from its end, so the rows go into the file oldest first.
QList<MessageDef::Message> makeMessages()
{
    QList<MessageDef::Message> messages;
    messages.reserve(kRows);
    for (int i = kRows; i >= 1; --i) {
        MessageDef::Message message;
        message.svrmsgid = 100000 + i;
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

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args.at(1) == QLatin1String(kChildFlag))
        return storePage(args.at(2));

    const QString base = args.size() > 1 ? args.at(1) : QDir::tempPath();
    const int pairs = args.size() > 2 ? std::max(30, args.at(2).toInt()) : kDefaultPairs;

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
    // In the order the history writes them.
    std::vector<CRow> cRows;
    for (auto it = messages.crbegin(); it != messages.crend(); ++it) {
        const MessageDef::Message &m = *it;
        cRows.push_back({m.svrmsgid, m.dataType, qint64(m.msgtime), m.content.text.toStdString(), m.fromId,
                         m.toId, m.headImg.toStdString()});
    }

    // The template: a fresh file made by the history itself, closed.
    IMMsgHistory *history = IMMsgHistory::instance();
    const QString templateCache = dir.filePath(QStringLiteral("template"));
    history->setCachePath(templateCache);
    history->unInit();
    const QString templateFile = templateCache + QStringLiteral("/history/chat.db");
    if (storedRows(templateFile) != 0) {
        std::fprintf(stderr, "no template file\n");
        return 1;
    }

    const QString baselineFile = dir.filePath(QStringLiteral("baseline.db"));
    const QString ourCache = dir.filePath(QStringLiteral("ours"));
    const QString ourFile = ourCache + QStringLiteral("/history/chat.db");
    QDir().mkpath(ourCache + QStringLiteral("/history"));
    QFile::setPermissions(ourCache + QStringLiteral("/history"), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                                    | QFileDevice::ExeOwner);
    const QString self = QCoreApplication::applicationFilePath();

    std::printf("load before: %s\n", bench::loadAverage().c_str());
    std::printf("chat history, %d messages as one page, %d pairs, files under %s\n", kRows, pairs,
                qPrintable(base));

    std::vector<double> wholeRatios, inProcessRatios;
    std::vector<double> cliMs, oursMs, cApiMs, inProcessMs;
    for (int pair = 0; pair < pairs; ++pair) {
        // Whole process: the sqlite3 command, then ours.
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

        // In process: the C API on an open file, then ours on an open file.
        if (!replaceFile(templateFile, baselineFile))
            return 1;
        sqlite3 *db = nullptr;
        if (sqlite3_open_v2(QFile::encodeName(baselineFile).constData(), &db, SQLITE_OPEN_READWRITE, nullptr)
                != SQLITE_OK
            || sqlite3_exec(db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL", nullptr, nullptr,
                            nullptr)
                != SQLITE_OK)
            return 1;
        qint64 start = bench::threadCpuNs();
        const bool cOk = insertWithCApi(db, cRows);
        const qint64 cApi = bench::threadCpuNs() - start;
        sqlite3_close(db);
        if (!cOk || storedRows(baselineFile) != kRows)
            return 1;
        if (!replaceFile(templateFile, ourFile))
            return 1;
        history->setCachePath(ourCache);
        start = bench::threadCpuNs();
        history->addMessage(messages);
        const qint64 inProcess = bench::threadCpuNs() - start;
        history->unInit();
        if (storedRows(ourFile) != kRows)
            return 1;
        inProcessRatios.push_back(double(cApi) / double(inProcess));
        cApiMs.push_back(cApi / 1e6);
        inProcessMs.push_back(inProcess / 1e6);
    }

    printHeader("speed of ours / baseline");
    bench::printRatios("whole process / sqlite3 command", bench::summarize(wholeRatios));
    bench::printRatios("in process / sqlite3 C API", bench::summarize(inProcessRatios));
    std::printf("medians: sqlite3 command %.1f ms, our process %.1f ms (wall); C API %.1f ms, "
                "addMessage %.1f ms (thread CPU)\n",
                bench::medianOf(cliMs), bench::medianOf(oursMs), bench::medianOf(cApiMs),
                bench::medianOf(inProcessMs));
    std::printf("load after: %s\n", bench::loadAverage().c_str());
    return 0;
}
