/*
 * Keeps two copies of the watch-list: the local one, which the getters and isHas read, and the
 * server's one, which the set functions fill. A query copies from the server's side to the local
 * one, so newly placed data stays invisible until it is queried. Adding and deleting change both
 * sides. While m_serverAnswers is false, queries and changes return false and leave both copies as
 * they were.
 */
#include "zxstockgroupopt.h"

#include "outsidecalllog.h"

ZXStockGroupOpt *ZXStockGroupOpt::instance()
{
    static ZXStockGroupOpt opt;
    return &opt;
}

QVector<VornAuthen::ZXGroupItem> ZXStockGroupOpt::getGroupItemVec() const
{
    return m_groups;
}

bool ZXStockGroupOpt::qeuryOptionGroup()
{
    OutsideCallLog::append(QStringLiteral("ZXStockGroupOpt::qeuryOptionGroup"));
    if (!m_serverAnswers)
        return false;
    m_groups = m_serverGroups;
    return true;
}

QVector<QString> ZXStockGroupOpt::getZXStock(int group) const
{
    // A group that was not loaded gives an empty list, the same as a loaded group without stocks.
    return m_stocks.value(group);
}

bool ZXStockGroupOpt::queryZXStocks(const int &group)
{
    OutsideCallLog::append(QStringLiteral("ZXStockGroupOpt::queryZXStocks(%1)").arg(group));
    if (!m_serverAnswers)
        return false;
    // A group unknown to the server is stored as an empty list, replacing what was loaded before.
    m_stocks.insert(group, m_serverStocks.value(group));
    return true;
}

bool ZXStockGroupOpt::isHas(const int &group, const QString &code) const
{
    return m_stocks.value(group).contains(code);
}

bool ZXStockGroupOpt::addZXStock(const int &group, const QString &code, bool, QString *error)
{
    OutsideCallLog::append(QStringLiteral("ZXStockGroupOpt::addZXStock(%1,%2)").arg(group).arg(code));
    if (!m_serverAnswers) {
        if (error)
            *error = QStringLiteral("server unavailable");
        return false;
    }
    // Creates the group's list if it isn't there yet.
    QVector<QString> &codes = m_stocks[group];
    // Adding a stock twice keeps one entry and still succeeds.
    if (!codes.contains(code))
        codes.append(code);
    // Without this the next queryZXStocks would undo the addition.
    m_serverStocks[group] = codes;
    return true;
}

bool ZXStockGroupOpt::delZXStock(const int &group, const QString &code, bool, QString *error)
{
    OutsideCallLog::append(QStringLiteral("ZXStockGroupOpt::delZXStock(%1,%2)").arg(group).arg(code));
    if (!m_serverAnswers) {
        if (error)
            *error = QStringLiteral("server unavailable");
        return false;
    }
    // Group 0 holds every watched stock: removing there removes everywhere.
    for (auto it = m_stocks.begin(); it != m_stocks.end(); ++it) {
        // A delete in group 2 leaves the code in group 0; a delete in group 0 also takes it out of
        // group 2.
        if (group == 0 || it.key() == group)
            it.value().removeAll(code);
    }
    m_serverStocks = m_stocks;
    return true;
}

void ZXStockGroupOpt::setServerGroups(const QVector<VornAuthen::ZXGroupItem> &groups)
{
    m_serverGroups = groups;
}

void ZXStockGroupOpt::setServerStocks(int group, const QVector<QString> &codes)
{
    m_serverStocks.insert(group, codes);
}

void ZXStockGroupOpt::setServerAnswers(bool ok)
{
    m_serverAnswers = ok;
}

// Also makes the server answer again, so a test that switched it off doesn't affect the next one.
void ZXStockGroupOpt::resetForTest()
{
    m_groups.clear();
    m_stocks.clear();
    m_serverGroups.clear();
    m_serverStocks.clear();
    m_serverAnswers = true;
}

// Only records the call, as does the group source below.
void LocalStockSource::unInit()
{
    OutsideCallLog::append(QStringLiteral("LocalStockSource::unInit"));
}

void LocalStockGroupSource::unInit()
{
    OutsideCallLog::append(QStringLiteral("LocalStockGroupSource::unInit"));
}
