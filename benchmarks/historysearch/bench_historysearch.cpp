// One keystroke in the history search box, from the edit's text change to
// the reset list, over a chat.db of 100,000 text messages (seeded by the
// sqlite3 command), for a keyword found in every other message and for one
// found in a handful. The baseline is the same page query timed by the
// sqlite3 command itself (.timer on) on the same file. Figures are medians.
//
// Usage: QT_QPA_PLATFORM=offscreen bench_historysearch [folder] [rounds]

#include "historynavigative/faceinputwnd.h"
#include "historynavigative/historychatrecordmodel.h"
#include "historynavigative/historychatrecordview.h"
#include "historynavigative/historyfacepanel.h"
#include "immsgmanager/immsghistory.h"
#include "immsgmanager/immsgmanager.h"
#include "immsgmanager/imreqmsg.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kMessages = 100000;
constexpr int kDefaultRounds = 15;
constexpr qint64 kOwn = 7;
constexpr qint64 kPeer = 1001;
constexpr int kSqliteTimeoutMs = 120 * 1000;

double median(std::vector<double> values)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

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

// Every message alternates between the peer and other contacts; one in two
// holds the common keyword, one in 10,000 the rare one.
QByteArray seedScript()
{
    return QStringLiteral(
               "BEGIN;\n"
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1)\n"
               "INSERT INTO history_table (svrmsgid, msgtime, fromId, toId, dataType, headImg, status, msgcontent)\n"
               "SELECT i, 1700000000 + i,\n"
               "       CASE WHEN i % 4 = 0 THEN %2 WHEN i % 4 = 1 THEN %3 ELSE 3000 + i % 50 END,\n"
               "       CASE WHEN i % 4 = 0 THEN %3 ELSE %2 END,\n"
               "       11, '', 0,\n"
               "       CASE WHEN i % 10000 = 0 THEN 'message ' || i || ' 涨停板 today'\n"
               "            WHEN i % 2 = 0 THEN 'message ' || i || ' 股票 close at ' || (i % 997)\n"
               "            ELSE 'message ' || i || ' nothing special' END\n"
               "FROM n;\n"
               "COMMIT;\n")
        .arg(kMessages)
        .arg(kOwn)
        .arg(kPeer)
        .toUtf8();
}

// The page query the history runs for a keystroke, as the sqlite3 command's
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
    while (it.hasNext()) {
        const auto match = it.next();
        // The wall time has millisecond steps only; user + sys has microseconds.
        times.push_back(std::max(match.captured(1).toDouble(),
                                 match.captured(2).toDouble() + match.captured(3).toDouble()) * 1000.0);
    }
    return median(times);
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
    IMMsgHistory::instance()->setCachePath(temp.path() + QStringLiteral("/user"));
    const QString file = temp.path() + QStringLiteral("/user/history/chat.db");
    if (!runSqlite(file, seedScript(), nullptr))
        return 1;

    HistoryFacePanel panel;
    panel.resize(267, 600);
    panel.setUserID(kPeer);
    panel.show();
    QCoreApplication::processEvents();
    QLineEdit *edit = panel.searchBox()->lineEdit();

    std::printf("history search, %d messages, %d rounds (median)\n", kMessages, rounds);
    std::printf("%-8s %8s %12s %12s %8s\n", "keyword", "rows", "keystroke ms", "sqlite3 ms", "ratio");
    const QList<QPair<QString, QString>> keywords{{QStringLiteral("common"), QStringLiteral("股票")},
                                                  {QStringLiteral("rare"), QStringLiteral("涨停板")}};
    for (const auto &keyword : keywords) {
        std::vector<double> times;
        int rows = 0;
        for (int i = 0; i < rounds; ++i) {
            edit->clear();
            QElapsedTimer timer;
            timer.start();
            edit->setText(keyword.second);
            times.push_back(timer.nsecsElapsed() / 1e6);
            rows = panel.textView()->model()->rowCount();
            QCoreApplication::processEvents();
        }
        const double ours = median(times);
        const double baseline = sqliteQueryMs(file, keyword.second, rounds);
        std::printf("%-8s %8d %12.3f %12.3f %8.2f\n", qPrintable(keyword.first), rows, ours, baseline,
                    baseline > 0 ? ours / baseline : -1.0);
    }
    IMMsgHistory::instance()->unInit();
    return 0;
}
