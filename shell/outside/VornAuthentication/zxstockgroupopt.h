#pragma once

#include "vornauthentication_global.h"

#include <QMap>
#include <QString>
#include <QVector>

namespace VornAuthen {

struct ZXGroupItem
{
    int id = 0;
    QString name;
};

} // namespace VornAuthen

// The user's watch-list groups and their stocks, kept in memory. The queries
// load what a test (or the log-in) placed as the server's answer. GUI thread.
class VORNAUTHENTICATION_EXPORT ZXStockGroupOpt
{
public:
    static ZXStockGroupOpt *instance();

    QVector<VornAuthen::ZXGroupItem> getGroupItemVec() const;
    bool qeuryOptionGroup();
    QVector<QString> getZXStock(int group) const;
    bool queryZXStocks(const int &group);
    bool isHas(const int &group, const QString &code) const;
    bool addZXStock(const int &group, const QString &code, bool notify, QString *error);
    bool delZXStock(const int &group, const QString &code, bool notify, QString *error);

    // Test seams: the server's side of the groups, and whether it answers.
    void setServerGroups(const QVector<VornAuthen::ZXGroupItem> &groups);
    void setServerStocks(int group, const QVector<QString> &codes);
    void setServerAnswers(bool ok);
    void resetForTest();

private:
    ZXStockGroupOpt() = default;

    QVector<VornAuthen::ZXGroupItem> m_groups;
    QMap<int, QVector<QString>> m_stocks;
    QVector<VornAuthen::ZXGroupItem> m_serverGroups;
    QMap<int, QVector<QString>> m_serverStocks;
    bool m_serverAnswers = true;
};

// Local quote sources of the login library; released by the exit procedure.
class VORNAUTHENTICATION_EXPORT LocalStockSource
{
public:
    static void unInit();
};

class VORNAUTHENTICATION_EXPORT LocalStockGroupSource
{
public:
    static void unInit();
};
