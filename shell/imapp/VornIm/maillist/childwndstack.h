#pragma once

#include "vornim_global.h"

#include <QMap>
#include <QString>
#include <QVector>

#include <functional>

class QStackedWidget;
class QWidget;
class VornObject;

namespace Imx {

// What a child creator returns: the widget and its bus part, both null when
// there is no child.
struct ChildWndItem
{
    QWidget *widget = nullptr;
    VornObject *object = nullptr;
};

// Children of a page that are created on their first use and then kept in a
// stacked widget until the owner goes away. Switching always deactivates the
// child that was current.
class VORNIM_EXPORT ChildWndStack
{
public:
    using Creator = std::function<ChildWndItem()>;

    explicit ChildWndStack(QWidget *owner);

    QStackedWidget *stack() const { return m_stack; }
    void setStockCode(const QString &code) { m_stockCode = code; }
    void setDefaultId(int id) { m_defaultId = id; }
    void registerCreator(int id, Creator creator) { m_creators.insert(id, std::move(creator)); }
    bool hasCreator(int id) const { return m_creators.contains(id); }
    bool hasChild(int id) const { return m_indexMap.contains(id); }

    ChildWndItem current(int *id = nullptr);
    int currentId() const { return m_currentId; }
    ChildWndItem switchTo(int id, bool activate);
    void reactivate(bool deactivateFirst);
    ChildWndItem child(int id) const;

private:
    struct Entry
    {
        Creator creator;
        ChildWndItem item;
        int index = -1;
    };

    ChildWndItem create(int id, bool makeCurrent);

    QString m_stockCode;
    int m_defaultId = 0;
    int m_currentId = -1;
    QMap<int, Creator> m_creators;
    QWidget *m_owner = nullptr;
    QStackedWidget *m_stack = nullptr;
    QMap<int, int> m_indexMap;
    QVector<Entry> m_entries;
};

} // namespace Imx
