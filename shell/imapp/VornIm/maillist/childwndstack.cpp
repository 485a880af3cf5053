/*
 * Creates child pages on demand from registered creators and shows one at a time in a stacked
 * widget. m_indexMap leads from an id to a stack index, and m_entries from that index to the child
 * itself. Most calls go through current(), which opens the default child when none is open yet.
 */
#include "maillist/childwndstack.h"

#include "vornobject.h"

#include <QStackedWidget>

namespace Imx {

ChildWndStack::ChildWndStack(QWidget *owner)
    : m_owner(owner)
    , m_stack(new QStackedWidget(owner))
{
}

ChildWndItem ChildWndStack::child(int id) const
{
    // An id without a child maps to -1, which matches no entry, so the result is an empty item.
    const int index = m_indexMap.value(id, -1);
    for (const Entry &e : m_entries) {
        if (e.index == index && index >= 0)
            return e.item;
    }
    return {};
}

ChildWndItem ChildWndStack::create(int id, bool makeCurrent)
{
    const auto creator = m_creators.constFind(id);
    if (creator == m_creators.constEnd())
        return {};
    ChildWndItem item;
    int index = m_indexMap.value(id, -1);
    if (index >= 0) {
        item = child(id);
    } else {
        item = (*creator)();
        // A creator that returns no widget leaves no trace, so the next request for this id calls
        // it again.
        if (!item.widget)
            return {};
        // The code is handed over once, at creation; a later setStockCode does not reach children
        // that already exist.
        if (item.object)
            item.object->setStockCode(m_stockCode);
        index = m_stack->addWidget(item.widget);
        m_entries.append(Entry{*creator, item, index});
    }
    m_indexMap.insert(id, index);
    if (makeCurrent && index >= 0) {
        m_currentId = id;
        m_stack->setCurrentIndex(index);
    }
    return item;
}

ChildWndItem ChildWndStack::current(int *id)
{
    if (m_currentId < 0 || !m_indexMap.contains(m_currentId))
        create(m_defaultId, true);
    if (id)
        *id = m_currentId;
    return child(m_currentId);
}

ChildWndItem ChildWndStack::switchTo(int id, bool activate)
{
    // On a fresh stack this first creates the default child, which is then deactivated like any
    // other before the requested one is shown.
    const ChildWndItem old = current();
    if (old.object)
        old.object->afterDeactive();
    ChildWndItem result;
    if (!m_indexMap.contains(id)) {
        result = create(id, true);
    } else {
        if (id != m_currentId) {
            m_stack->setCurrentIndex(m_indexMap.value(id));
            m_currentId = id;
        }
        result = child(id);
    }
    if (activate && result.object)
        result.object->afterActive();
    return result;
}

void ChildWndStack::reactivate(bool deactivateFirst)
{
    const ChildWndItem item = current();
    if (!item.object)
        return;
    if (deactivateFirst)
        item.object->afterDeactive();
    item.object->afterActive();
}

} // namespace Imx
