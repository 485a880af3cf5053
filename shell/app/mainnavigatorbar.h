#pragma once

#include "statusbar.h"

#include <QHash>
#include <QVector>

class CSubTab;

struct NavigatorTabEntry
{
    int pageId = 0;
    int childId = -1;
    int thirdChildId = -1;
    QString caption;
};

// The row of page tabs under the title bar; follows every page change of the
// shell. The activity and product tabs show only when the login allows.
class MainNavigatorBar : public NavigatorBar
{
    Q_OBJECT

public:
    static constexpr int kHeight = 36;
    static constexpr int kActivityId = 10;
    static constexpr int kProductId = 12;

    // The tabs, left to right.
    static const QVector<NavigatorTabEntry> &entries();

    explicit MainNavigatorBar(QWidget *parent = nullptr, const QString &path = QString());

    void createWg();
    void onNetIoReady(bool ready) override;
    void onMessage(const QString &sender, const std::map<QString, QString> &message) override;
    void onPageChanged(const std::map<QString, QString> &message);

    CSubTab *tabStrip() const { return m_tab; }

public slots:
    void slotSubTabSectionChanged(int section, int id);

private:
    void setTabVisible(int id, bool visible);

    QHash<int, NavigatorTabEntry> m_entries;
    CSubTab *m_tab = nullptr;
};
