// Stores 5,000 chat messages one by one and as one page, measured against
// the sqlite3 command inserting the same rows in one transaction into a
// file of the same layout on the same disk. Runs alternate baseline and
// project paths round by round; figures are the median and best of each.
//
// The sqlite3 command committing each row on its own is printed as well:
// no store that keeps every pushed message once it returns can beat it.
//
// Usage: bench_chathistory [folder] [rounds]   (folder: where the files go)

#include "immsgmanager/immsghistory.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kRows = 5000;
constexpr int kDefaultRounds = 9;
constexpr qint64 kOwn = 7;
constexpr qint64 kPeer = 1001;

QList<MessageDef::Message> makeMessages()
{
    QList<MessageDef::Message> messages;
    for (int i = 1; i <= kRows; ++i) {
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

// One transaction for all rows, or (perRow) SQLite's own commit per row
// with the project's sync setting: the floor for storing pushed messages.
QByteArray insertScript(const QList<MessageDef::Message> &messages, bool perRow)
{
    QString script = perRow ? QStringLiteral("PRAGMA synchronous = NORMAL;\n") : QStringLiteral("BEGIN;\n");
    for (const MessageDef::Message &m : messages) {
        script += QStringLiteral("INSERT INTO history_table (svrmsgid, dataType, msgtime, msgcontent, "
                                 "fromId, toId, headImg) VALUES (%1, %2, %3, %4, %5, %6, %7);\n")
                      .arg(m.svrmsgid)
                      .arg(m.dataType)
                      .arg(m.msgtime)
                      .arg(sqlText(m.content.text))
                      .arg(m.fromId)
                      .arg(m.toId)
                      .arg(sqlText(m.headImg));
    }
    if (!perRow)
        script += QStringLiteral("COMMIT;\n");
    return script.toUtf8();
}

// Wall time of the sqlite3 command running the script on the file; -1 on failure.
qint64 runSqlite(const QString &file, const QString &scriptFile, QByteArray *output = nullptr)
{
    QProcess process;
    process.setStandardInputFile(scriptFile);
    QElapsedTimer clock;
    clock.start();
    process.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), file});
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        std::fprintf(stderr, "sqlite3 failed: %s\n", process.readAllStandardError().constData());
        return -1;
    }
    const qint64 elapsed = clock.nsecsElapsed();
    if (output)
        *output = process.readAllStandardOutput();
    return elapsed;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

int storedRows(const QString &file, const QString &countScript)
{
    QByteArray output;
    if (runSqlite(file, countScript, &output) < 0)
        return -1;
    return output.trimmed().toInt();
}

struct Figures
{
    std::vector<double> seconds;

    double median() const
    {
        std::vector<double> sorted = seconds;
        std::sort(sorted.begin(), sorted.end());
        const size_t n = sorted.size();
        return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    }
    double best() const { return *std::min_element(seconds.begin(), seconds.end()); }
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString base = args.size() > 1 ? args.at(1) : QDir::tempPath();
    const int rounds = args.size() > 2 ? std::max(1, args.at(2).toInt()) : kDefaultRounds;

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
    const QString perRowFile = dir.filePath(QStringLiteral("perrow.sql"));
    const QString startFile = dir.filePath(QStringLiteral("start.sql"));
    const QString countFile = dir.filePath(QStringLiteral("count.sql"));
    if (!writeFile(insertFile, insertScript(messages, false))
        || !writeFile(perRowFile, insertScript(messages, true)) || !writeFile(startFile, "BEGIN;\nCOMMIT;\n")
        || !writeFile(countFile, "SELECT count(*) FROM history_table;\n")) {
        std::fprintf(stderr, "cannot write the scripts\n");
        return 1;
    }

    IMMsgHistory *history = IMMsgHistory::instance();
    Figures startUp, baseline, perRow, oneByOne, page;
    int run = 0;
    // Opens a fresh file made by the project code (untimed).
    auto freshCache = [&] {
        const QString cache = dir.filePath(QStringLiteral("run%1").arg(++run));
        history->setCachePath(cache);
        return cache + QStringLiteral("/history/chat.db");
    };

    for (int round = 0; round < rounds; ++round) {
        // Baseline: the same layout (a fresh file of ours, closed).
        const QString templateFile = freshCache();
        history->unInit();
        const QString baselineFile = dir.filePath(QStringLiteral("baseline%1.db").arg(round));
        if (!QFile::copy(templateFile, baselineFile))
            return 1;
        const qint64 start = runSqlite(baselineFile, startFile);
        const qint64 insert = runSqlite(baselineFile, insertFile);
        if (start < 0 || insert < 0 || storedRows(baselineFile, countFile) != kRows)
            return 1;
        startUp.seconds.push_back(start / 1e9);
        baseline.seconds.push_back(insert / 1e9);

        const QString perRowBase = dir.filePath(QStringLiteral("perrow%1.db").arg(round));
        if (!QFile::copy(templateFile, perRowBase))
            return 1;
        const qint64 perRowInsert = runSqlite(perRowBase, perRowFile);
        if (perRowInsert < 0 || storedRows(perRowBase, countFile) != kRows)
            return 1;
        perRow.seconds.push_back(perRowInsert / 1e9);

        QElapsedTimer clock;
        QString file = freshCache();
        clock.start();
        for (const MessageDef::Message &message : messages)
            history->addMessage(message);
        history->unInit();
        oneByOne.seconds.push_back(clock.nsecsElapsed() / 1e9);
        if (storedRows(file, countFile) != kRows)
            return 1;

        file = freshCache();
        clock.restart();
        history->addMessage(messages);
        history->unInit();
        page.seconds.push_back(clock.nsecsElapsed() / 1e9);
        if (storedRows(file, countFile) != kRows)
            return 1;
    }

    // The command's start-up and shut-down, measured on its own each round,
    // is taken off its runs as one median: a single slow start-up must not
    // make a baseline run look impossibly fast.
    const double startUpMedian = startUp.median();
    for (Figures *f : {&baseline, &perRow}) {
        for (double &seconds : f->seconds)
            seconds = std::max(seconds - startUpMedian, 1e-6);
    }

    std::printf("chat history insert, %d messages, %d rounds interleaved, files under %s\n", kRows,
                rounds, qPrintable(base));
    std::printf("%-28s %12s %12s %14s %14s\n", "path", "median rows/s", "best rows/s",
                "ratio (median)", "ratio (best)");
    auto line = [&](const char *name, const Figures &f) {
        std::printf("%-28s %12.0f %12.0f %13.3fx %13.3fx\n", name, kRows / f.median(), kRows / f.best(),
                    baseline.median() / f.median(), baseline.best() / f.best());
    };
    line("sqlite3 command, one txn", baseline);
    line("sqlite3 command, txn per row", perRow);
    line("addMessage one by one", oneByOne);
    line("addMessage one page", page);
    // The worst round of each project path against the median baseline.
    auto worst = [](const Figures &f) { return *std::max_element(f.seconds.begin(), f.seconds.end()); };
    std::printf("sqlite3 start-up, median %.1f ms (taken off its runs)\n", startUpMedian * 1e3);
    std::printf("minimum ratio: one by one %.3fx, one page %.3fx\n", baseline.median() / worst(oneByOne),
                baseline.median() / worst(page));
    return 0;
}
