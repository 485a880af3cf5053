// One keystroke in the history search box, from the edit's text change to
// the reset list: the first page of results, over chat.db files of 1k, 100k
// and 1M text messages, half of them with the peer, written with the search
// index in place. Words: one in every other message and one in ten
// messages of the whole history, and one that only the other conversations
// hold (a quarter of all messages), all served by the index; and the first
// two kinds of word with two characters, which the index cannot serve:
// their keystroke looks through one window of the newest messages. A
// keystroke costs one look; for the word held elsewhere and the short words
// the page then fills step by step (reported to its end).
//
// Rounds go over the three sizes in turn (the history reopened on each, a
// keystroke untimed first), so every size meets the same state of the
// machine; the ratio to the 1k file is taken per round. Wall clock. Aim: the
// 1M page at most 2x the 1k one + 5 ms. The baseline column is the statement
// the search ran before the index (instr over the conversation), timed by
// the sqlite3 command on the same file.
//
// Usage: QT_QPA_PLATFORM=offscreen bench_historysearch [folder] [rounds]
// (folder on the disk to measure; the files take about 400 MB)

#include "benchhistory.h"
#include "benchtiming.h"
#include "historynavigative/faceinputwnd.h"
#include "historynavigative/historychatrecordmodel.h"
#include "historynavigative/historychatrecordview.h"
#include "historynavigative/historyfacepanel.h"
#include "immsgmanager/historysearchindex.h"
#include "immsgmanager/immsghistory.h"
#include "immsgmanager/immsgmanager.h"
#include "immsgmanager/imreqmsg.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kDefaultRounds = 11;
constexpr qint64 kOwn = 7;
constexpr qint64 kPeer = 1001;
constexpr int kSqliteTimeoutMs = 600 * 1000;
constexpr qint64 kFillTimeoutMs = 30 * 60 * 1000;
const int kSizes[] = {1000, 100000, 1000000};

struct Word
{
    const char *name;
    const char *text;
};
const Word kWords[] = {{"common", "买入股票"},
                       {"rare", "涨停板"},
                       {"elsewhere only", "其他客户"},
                       {"common 2 chars", "股票"},
                       {"rare 2 chars", "涨停"}};
// The words the aim is for (the index serves them); the third is a word the
// other conversations hold often and this one never, whose search goes on
// over more looks after the keystroke's.
constexpr int kAimedWords = 3;
constexpr int kIndexedWords = 3;
constexpr int kElsewhereWord = 2;

bool runSqlite(const QString &file, const QByteArray &script, QByteArray *output)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("sqlite3"), {file});
    process.write(script);
    process.closeWriteChannel();
    if (!process.waitForFinished(kSqliteTimeoutMs) || process.exitCode() != 0) {
        std::fprintf(stderr, "sqlite3 failed: %s\n", process.readAll().constData());
        return false;
    }
    if (output)
        *output = process.readAll();
    return true;
}

// The program's file, then `rows` messages written in one transaction
// through the SQLite C API (the index's own triggers keep it in step): one
// in four from the own user to the peer, one in four back, the others with
// 50 other contacts. Every other one holds the common words; ten, spread
// over the whole history, the rare ones; one in four, all with the other
// contacts, the word found elsewhere only.
bool seed(const QString &file, int rows)
{
    const std::string fill =
        QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1)\n"
            "INSERT INTO history_table (svrmsgid, msgtime, fromId, toId, dataType, headImg, status, msgcontent)\n"
            "SELECT i, 1700000000 + i,\n"
            "       CASE WHEN i % 4 = 0 THEN %2 WHEN i % 4 = 1 THEN %3 ELSE 3000 + i % 50 END,\n"
            "       CASE WHEN i % 4 = 0 THEN %3 ELSE %2 END,\n"
            "       11, '', 0,\n"
            "       CASE WHEN i % %4 = 0 THEN 'message ' || i || ' 涨停板 today'\n"
            "            WHEN i % 4 = 2 THEN 'message ' || i || ' 买入股票 其他客户 close at ' || (i % 997)\n"
            "            WHEN i % 2 = 0 THEN 'message ' || i || ' 买入股票 close at ' || (i % 997)\n"
            "            ELSE 'message ' || i || ' nothing special' END\n"
            "FROM n;\n")
            .arg(rows)
            .arg(kOwn)
            .arg(kPeer)
            .arg(rows / 10)
            .toStdString();
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    const bool ok = bench::sqliteExec(db, "BEGIN") && bench::sqliteExec(db, fill) && bench::sqliteExec(db, "COMMIT")
        && bench::sqliteExec(db, "PRAGMA wal_checkpoint(TRUNCATE)");
    sqlite3_close(db);
    return ok;
}

// The statement the search ran before the index, as the sqlite3 command's
// own median wall time in ms over `rounds` runs.
double sqliteQueryMs(const QString &file, const QString &keyword, int rounds)
{
    QString script = QStringLiteral(".timer on\n.output /dev/null\n");
    for (int i = 0; i < rounds; ++i) {
        script += QStringLiteral("SELECT * FROM history_table WHERE ((toId = %1 AND fromId = %2) OR (toId = %2 AND "
                                 "fromId = %1)) AND dataType = 11 AND instr(msgcontent, '%3') > 0 "
                                 "ORDER BY svrmsgid DESC LIMIT 40;\n")
                      .arg(kPeer)
                      .arg(kOwn)
                      .arg(keyword);
    }
    QByteArray output;
    if (!runSqlite(file, script.toUtf8(), &output))
        return -1;
    std::vector<double> times;
    const QRegularExpression line(QStringLiteral("Run Time: real ([0-9.]+) user ([0-9.]+) sys ([0-9.]+)"));
    auto it = line.globalMatch(QString::fromUtf8(output));
    while (it.hasNext())
        times.push_back(it.next().captured(1).toDouble() * 1000.0);
    return bench::medianOf(times);
}

struct History
{
    int rows = 0;
    QString user;
    QString file;
};

void openHistory(const History &history)
{
    IMMsgHistory::instance()->setCachePath(history.user);
}

bool waitForIndex(qint64 *ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!HistorySearchIndex::isComplete()) {
        if (clock.elapsed() > kFillTimeoutMs)
            return false;
        QThread::msleep(20);
    }
    *ms = clock.elapsed();
    return true;
}

double keystrokeMs(QLineEdit *edit, const QString &text)
{
    edit->clear();
    QElapsedTimer timer;
    timer.start();
    edit->setText(text);
    return double(timer.nsecsElapsed()) / 1e6;
}

// After the keystroke: until the first page is whole or the search ended.
double pageFilledMs(HistoryFacePanel &panel, QLineEdit *edit, const QString &text, int *steps)
{
    edit->clear();
    QCoreApplication::processEvents();
    QElapsedTimer timer;
    timer.start();
    edit->setText(text);
    // Each turn of the event loop runs the one step the panel left queued.
    *steps = 1;
    while (panel.hasMoreResults() && panel.textView()->model()->rowCount() < HistoryFacePanel::kTextPageSize) {
        QCoreApplication::processEvents();
        ++*steps;
    }
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTemporaryDir temp(args.size() > 1 ? args.at(1) + QStringLiteral("/histXXXXXX") : QString());
    const int rounds = args.size() > 2 ? std::max(1, args.at(2).toInt()) : kDefaultRounds;
    if (!temp.isValid())
        return 1;

    IMMsgManager::instance()->setPacketProcessor(nullptr);
    IMMsgManager::instance()->requestSender()->setUserId(kOwn);
    std::printf("history search, first page (%d rows), %d rounds; load %s\n", HistoryFacePanel::kTextPageSize,
                rounds, bench::loadAverage().c_str());
    std::vector<History> histories;
    for (const int rows : kSizes) {
        History history;
        history.rows = rows;
        history.user = temp.path() + QStringLiteral("/user%1").arg(rows);
        history.file = history.user + QStringLiteral("/history/chat.db");
        openHistory(history);
        IMMsgHistory::instance()->unInit();
        QElapsedTimer made;
        made.start();
        if (!seed(history.file, rows))
            return 1;
        openHistory(history);
        qint64 fillMs = 0;
        if (!waitForIndex(&fillMs)) {
            std::fprintf(stderr, "the index of %d rows was not made\n", rows);
            return 1;
        }
        IMMsgHistory::instance()->unInit();
        std::printf("  %8d rows: file made in %6.1f s, %6.1f MB\n", rows, double(made.elapsed()) / 1000.0,
                    double(QFileInfo(history.file).size()) / 1e6);
        histories.push_back(history);
    }

    HistoryFacePanel panel;
    panel.resize(267, 600);
    panel.setUserID(kPeer);
    panel.show();
    QCoreApplication::processEvents();
    QLineEdit *edit = panel.searchBox()->lineEdit();

    const int words = int(sizeof kWords / sizeof kWords[0]);
    const int sizes = int(histories.size());
    // [word][size] keystroke times; [word][size] ratios to the 1k file.
    std::vector<std::vector<std::vector<double>>> times(words, std::vector<std::vector<double>>(sizes));
    std::vector<std::vector<std::vector<double>>> ratios(words, std::vector<std::vector<double>>(sizes));
    std::vector<int> shownRows(size_t(words * sizes), 0);
    for (int round = 0; round < rounds; ++round) {
        for (int s = 0; s < sizes; ++s) {
            openHistory(histories[size_t(s)]);
            for (int w = 0; w < words; ++w) {
                const QString text = QString::fromUtf8(kWords[w].text);
                keystrokeMs(edit, text);
                QCoreApplication::processEvents();
                times[size_t(w)][size_t(s)].push_back(keystrokeMs(edit, text));
                shownRows[size_t(w * sizes + s)] = panel.textView()->model()->rowCount();
                // Steps the page still has to run are dropped by the next key.
            }
            IMMsgHistory::instance()->unInit();
        }
        for (int w = 0; w < words; ++w) {
            for (int s = 0; s < sizes; ++s)
                ratios[size_t(w)][size_t(s)].push_back(times[size_t(w)][size_t(s)].back() / times[size_t(w)][0].back());
        }
    }

    std::printf("\n%-15s %9s %6s %13s %13s %17s %12s\n", "word", "rows", "shown", "keystroke ms", "before ms",
                "ratio to 1k", "aim");
    for (int w = 0; w < words; ++w) {
        const double small = bench::medianOf(times[size_t(w)][0]);
        for (int s = 0; s < sizes; ++s) {
            const History &history = histories[size_t(s)];
            const double ours = bench::medianOf(times[size_t(w)][size_t(s)]);
            const bench::Ratios r = bench::summarize(ratios[size_t(w)][size_t(s)]);
            const double before = sqliteQueryMs(history.file, QString::fromUtf8(kWords[w].text), std::min(rounds, 5));
            const bool kept = ours <= 2 * small + 5.0;
            std::printf("%-15s %9d %6d %13.3f %13.3f %5.2f %5.2f %5.2f %12s\n", kWords[w].name, history.rows,
                        shownRows[size_t(w * sizes + s)], ours, before, r.min, r.median, r.max,
                        s == 0                ? ""
                            : w < kAimedWords ? (kept ? "<= 2x+5ms" : "MISSED")
                                              : "(window)");
        }
    }

    std::printf("\nwords served over more looks, from the key to a whole first page (or the search's end)\n");
    std::printf("%-15s %9s %6s %8s %13s\n", "word", "rows", "shown", "turns", "page ms");
    for (int w = kElsewhereWord; w < words; ++w) {
        for (const History &history : histories) {
            openHistory(history);
            int steps = 0;
            const QString text = QString::fromUtf8(kWords[w].text);
            pageFilledMs(panel, edit, text, &steps);
            const double ms = pageFilledMs(panel, edit, text, &steps);
            std::printf("%-15s %9d %6d %8d %13.3f\n", kWords[w].name, history.rows,
                        panel.textView()->model()->rowCount(), steps, ms);
            IMMsgHistory::instance()->unInit();
        }
    }
    std::printf("load %s\n", bench::loadAverage().c_str());
    return 0;
}
