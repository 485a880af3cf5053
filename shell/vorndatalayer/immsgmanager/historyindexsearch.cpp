// The text search of one conversation's history, a page at a time: through
// the index for a word of three characters or more once it is filled, else
// through a bounded window of the conversation's newest rows.
// HistorySearchIndex::page runs on the thread of the history's connection
// (the GUI thread), on that connection.

#include "historyindexschema.h"
#include "historyindexworker.h"
#include "historyrows.h"
#include "historysearchindex.h"

#include <QDebug>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <algorithm>

namespace {

using HistoryRows::kFromNewest;
using HistoryRows::kKindText;

// A longer word is looked up by an evenly spread choice of its trigrams: the
// rows found are a superset either way (the exact match is made on the text).
constexpr int kMostTerms = 16;
// Of those, how many a page looks at (the first, the middle, the last): each
// look reads at most HistorySearchIndex::kPostingsPerLook entries of one.
constexpr int kTermsLookedAt = 3;

// Index terms for the text: its distinct trigrams, at most kMostTerms of
// them spread over the text, as FTS5 strings of the body column.
QStringList matchTerms(const QVector<uint> &points)
{
    QStringList trigrams;
    QSet<QString> seen;
    for (int i = 0; i + 3 <= points.size(); ++i) {
        const QString trigram = QString::fromUcs4(points.constData() + i, 3);
        if (!seen.contains(trigram)) {
            seen.insert(trigram);
            trigrams << trigram;
        }
    }
    QStringList terms;
    const int count = std::min<int>(trigrams.size(), kMostTerms);
    for (int i = 0; i < count; ++i) {
        const int at = count == 1 ? 0 : int(qint64(i) * (trigrams.size() - 1) / (count - 1));
        QString quoted = trigrams.at(at);
        quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        terms << QStringLiteral("body : \"%1\"").arg(quoted);
    }
    return terms;
}

// The two ways of the conversation, each an index range in svrmsgid order,
// merged: `columns` and `extra` conditions per way, numbered placeholders.
QString bothWays(const QString &columns, const QString &extra, qint64 startId)
{
    QString ways;
    for (const char *way : {"A", "B"}) {
        const QString w = QLatin1String(way);
        if (!ways.isEmpty())
            ways += QStringLiteral(" UNION ");
        ways += QStringLiteral("SELECT %1 FROM history_table WHERE fromId = :from%2 AND toId = :to%2").arg(columns, w);
        if (startId != kFromNewest)
            ways += QStringLiteral(" AND svrmsgid < :start") + w;
        ways += QString(extra).replace(QStringLiteral("$"), w);
    }
    return ways;
}

void bindWays(QSqlQuery &query, qint64 own, qint64 peer, qint64 startId)
{
    query.bindValue(QStringLiteral(":fromA"), own);
    query.bindValue(QStringLiteral(":toA"), peer);
    query.bindValue(QStringLiteral(":fromB"), peer);
    query.bindValue(QStringLiteral(":toB"), own);
    if (startId != kFromNewest) {
        query.bindValue(QStringLiteral(":startA"), startId);
        query.bindValue(QStringLiteral(":startB"), startId);
    }
}

// Where a look of `look` rows ends in a list, newest first below startId.
struct Edge
{
    bool ok = false;
    // The list goes on below the look; `lowest` is the look's oldest row.
    bool bounded = false;
    qint64 lowest = kFromNewest;
};

// The conversation's newest `look` rows below startId, from the
// sender/receiver index alone (no row is read).
Edge conversationEdge(qint64 own, qint64 peer, qint64 startId, int look)
{
    Edge edge;
    QSqlQuery query;
    if (!query.prepare(QStringLiteral("SELECT min(svrmsgid), count(*) FROM (%1 ORDER BY svrmsgid DESC LIMIT :look)")
                           .arg(bothWays(QStringLiteral("svrmsgid"), QString(), startId))))
        return edge;
    bindWays(query, own, peer, startId);
    query.bindValue(QStringLiteral(":look"), look);
    if (!query.exec() || !query.next())
        return edge;
    const int rows = query.value(1).toInt();
    edge.ok = true;
    edge.bounded = rows >= look;
    // No row at all: an empty range.
    edge.lowest = rows > 0 ? query.value(0).toLongLong() : kFromNewest;
    return edge;
}

// The newest `look` rows of one index term below startId: a single term's
// list ends where its range ends (FTS5 stops an AND of lists only at a
// match or at the end of a list, however narrow the range).
Edge termEdge(const QString &term, qint64 startId, int look)
{
    Edge edge;
    QSqlQuery query;
    if (!query.prepare(QStringLiteral("SELECT rowid FROM history_search WHERE history_search MATCH :term%1 "
                                      "ORDER BY rowid DESC LIMIT 1 OFFSET :look")
                           .arg(startId != kFromNewest ? QStringLiteral(" AND rowid < :start") : QString())))
        return edge;
    query.bindValue(QStringLiteral(":term"), term);
    if (startId != kFromNewest)
        query.bindValue(QStringLiteral(":start"), startId);
    query.bindValue(QStringLiteral(":look"), look - 1);
    if (!query.exec())
        return edge;
    edge.ok = true;
    edge.bounded = query.next();
    if (edge.bounded)
        edge.lowest = query.value(0).toLongLong();
    return edge;
}

// The conversation's texts from `lowest` (when bounded) to below startId
// that hold the text, newest first.
bool conversationRange(QSqlQuery &query, qint64 own, qint64 peer, const QString &text, qint64 startId, qint64 lowest,
                       int pageSize)
{
    const QString match = QStringLiteral(" AND svrmsgid >= :low$ AND dataType = %1 AND instr(msgcontent, :text$) > 0")
                              .arg(kKindText);
    if (!query.prepare(bothWays(QStringLiteral("*"), match, startId)
                       + QStringLiteral(" ORDER BY svrmsgid DESC LIMIT :limit")))
        return false;
    bindWays(query, own, peer, startId);
    query.bindValue(QStringLiteral(":lowA"), lowest);
    query.bindValue(QStringLiteral(":lowB"), lowest);
    query.bindValue(QStringLiteral(":textA"), text);
    query.bindValue(QStringLiteral(":textB"), text);
    query.bindValue(QStringLiteral(":limit"), pageSize);
    return query.exec();
}

// The rows one index term proposes from `lowest` (when bounded) to below
// startId, each matched as a row of the conversation that holds the text.
bool termRange(QSqlQuery &query, qint64 own, qint64 peer, const QString &text, const QString &term, qint64 startId,
               const Edge &edge, int pageSize)
{
    QString range;
    if (startId != kFromNewest)
        range += QStringLiteral(" AND history_search.rowid < :start");
    if (edge.bounded)
        range += QStringLiteral(" AND history_search.rowid >= :low");
    const QString sql =
        QStringLiteral("SELECT h.* FROM history_search CROSS JOIN history_table AS h ON h.svrmsgid = history_search.rowid "
                       "WHERE history_search MATCH :term "
                       "AND ((h.toId = :peerA AND h.fromId = :ownA) OR (h.toId = :ownB AND h.fromId = :peerB)) "
                       "AND h.dataType = %1 AND instr(h.msgcontent, :text) > 0%2 "
                       "ORDER BY history_search.rowid DESC LIMIT :limit")
            .arg(QString::number(kKindText), range);
    if (!query.prepare(sql))
        return false;
    query.bindValue(QStringLiteral(":term"), term);
    query.bindValue(QStringLiteral(":peerA"), peer);
    query.bindValue(QStringLiteral(":ownA"), own);
    query.bindValue(QStringLiteral(":ownB"), own);
    query.bindValue(QStringLiteral(":peerB"), peer);
    query.bindValue(QStringLiteral(":text"), text);
    if (startId != kFromNewest)
        query.bindValue(QStringLiteral(":start"), startId);
    if (edge.bounded)
        query.bindValue(QStringLiteral(":low"), edge.lowest);
    query.bindValue(QStringLiteral(":limit"), pageSize);
    return query.exec();
}

// Every row that holds the text is in the list of each of its trigrams, so
// a page walks one list, whichever reaches further back in
// kPostingsPerLook entries: the conversation's rows or one trigram's rows
// (of the kTermsLookedAt looked at, the one reaching furthest back; the
// looks stop at a list that ends within them). A list shorter than that is
// walked to its end and the page is the last; otherwise the page says where
// the next one goes on. Either way a page reads at most about kPostingsPerLook rows,
// whatever the size of the history and wherever else the word occurs.
bool indexedPage(QSqlQuery &query, qint64 own, qint64 peer, const QString &text, const QVector<uint> &points,
                 qint64 startId, int pageSize, HistorySearchIndex::Window *window)
{
    const int look = HistorySearchIndex::kPostingsPerLook;
    const Edge conversation = conversationEdge(own, peer, startId, look);
    if (!conversation.ok)
        return false;
    Edge best = conversation;
    QString bestTerm;
    // Rows stored a moment ago may not be in the index yet: until they are,
    // the page walks the conversation's own rows, which holds them.
    if (conversation.bounded && !HistoryIndexSchema::pendingRows()) {
        const QStringList terms = matchTerms(points);
        const int probes = std::min<int>(terms.size(), kTermsLookedAt);
        for (int i = 0; i < probes && best.bounded; ++i) {
            const QString &term = terms.at(probes == 1 ? 0 : int(qint64(i) * (terms.size() - 1) / (probes - 1)));
            const Edge edge = termEdge(term, startId, look);
            if (!edge.ok)
                return false;
            if (!edge.bounded || edge.lowest < best.lowest) {
                best = edge;
                bestTerm = term;
            }
        }
    }
    window->bounded = best.bounded;
    window->lowestId = best.lowest;
    if (bestTerm.isEmpty())
        return conversationRange(query, own, peer, text, startId, best.lowest, pageSize);
    return termRange(query, own, peer, text, bestTerm, startId, best, pageSize);
}

// The newest kRowsPerLook rows of the conversation below startId are found
// from the sender/receiver index alone (no row is read), then the texts
// among them matched, newest first. A page costs at most that window
// whatever the size of the history; a word found more rarely than a page
// per window takes more pages.
bool windowPage(QSqlQuery &query, qint64 own, qint64 peer, const QString &text, qint64 startId, int pageSize,
                HistorySearchIndex::Window *window)
{
    const Edge edge = conversationEdge(own, peer, startId, HistorySearchIndex::kRowsPerLook);
    if (!edge.ok)
        return false;
    window->bounded = edge.bounded;
    window->lowestId = edge.lowest;
    return conversationRange(query, own, peer, text, startId, edge.lowest, pageSize);
}

} // namespace

bool HistorySearchIndex::page(QSqlQuery &query, qint64 own, qint64 peer, const QString &text, qint64 startId,
                              int pageSize, Window *window)
{
    *window = Window();
    if (text.isEmpty())
        return false;
    const QVector<uint> points = text.toUcs4();
    // The index holds what SQLite made of the stored UTF-16; a text that is
    // not valid UTF-16 (or holds a NUL, where a query string ends) is only
    // matched row by row.
    const bool plain = QString::fromUcs4(points.constData(), points.size()) == text && !text.contains(QChar(0));
    if (plain && points.size() >= 3 && HistoryIndexWorker::filled()) {
        if (indexedPage(query, own, peer, text, points, startId, pageSize, window))
            return true;
        qWarning().noquote() << "chat search index not usable:" << query.lastError().text();
        *window = Window();
    }
    if (windowPage(query, own, peer, text, startId, pageSize, window))
        return true;
    *window = Window();
    return false;
}

