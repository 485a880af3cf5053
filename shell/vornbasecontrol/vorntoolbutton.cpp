/*
 * Turns a tool button into a two-level selection menu whose entries are known by caller-supplied
 * ids. Top entries live in m_topMenu and the submenus in m_childMenus, keyed by the parent's id. A
 * click is looked up from action to id, the current ids and the button text are updated, and then
 * the signals go out. A choice made through setCurrItem updates the same state without this
 * class's signals.
 */
#include "vorntoolbutton.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

VornToolButton::VornToolButton(QWidget *parent)
    : QToolButton(parent)
{
    m_topMenu.menu = new QMenu(this);
    m_topMenu.group = new QActionGroup(m_topMenu.menu);
    m_topMenu.group->setExclusive(true);
    setMenu(m_topMenu.menu);
    // A click opens the menu directly, so the button has no separate action of its own.
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(m_topMenu.menu, &QMenu::triggered, this, &VornToolButton::slotChangeSortListType);
}

void VornToolButton::addItem(const QString &text, int id)
{
    // The padded text is also what idTexts keeps, so the button shows it with the trailing space.
    const QString itemText = text + QStringLiteral(" ");
    auto *action = new QAction(itemText, m_topMenu.group);
    action->setCheckable(true);
    m_topMenu.group->addAction(action);
    m_topMenu.menu->addAction(action);
    m_topMenu.actionIds.insert(action, id);
    // Ids should be unique, because a repeated id makes this map point to the newer action.
    m_topMenu.idActions.insert(id, action);
    m_topMenu.idTexts.insert(id, itemText);
}

void VornToolButton::addChildItem(int parentId, const QString &text, int childId)
{
    QAction *parentAction = m_topMenu.idActions.value(parentId, nullptr);
    // The parent has to be added first; a child for an unknown parent is dropped.
    if (!parentAction)
        return;
    // The submenu is created with the first child, so entries without children stay plain,
    // clickable items.
    if (!m_childMenus.contains(parentId)) {
        ItemMenu child;
        child.menu = new QMenu(m_topMenu.menu);
        child.group = new QActionGroup(child.menu);
        child.group->setExclusive(true);
        parentAction->setMenu(child.menu);
        connect(child.menu, &QMenu::triggered, this, &VornToolButton::slotClickChildItems);
        m_childMenus.insert(parentId, child);
    }
    // Fetched from the map by reference, because insert stored a copy and the additions below must
    // reach that stored one.
    ItemMenu &child = m_childMenus[parentId];
    auto *action = new QAction(text, child.group);
    action->setCheckable(true);
    child.group->addAction(action);
    child.menu->addAction(action);
    child.actionIds.insert(action, childId);
    child.idActions.insert(childId, action);
    child.idTexts.insert(childId, text);
}

void VornToolButton::clearItems(int id)
{
    QAction *action = m_topMenu.idActions.value(id, nullptr);
    if (!action)
        return;
    m_topMenu.menu->removeAction(action);
    m_topMenu.group->removeAction(action);
    m_topMenu.actionIds.remove(action);
    m_topMenu.idActions.remove(id);
    m_topMenu.idTexts.remove(id);
    m_topMenu.currentId = -1;
    m_childMenus.remove(id);
    // Deferred so that this may be called from a slot handling the same action's signal.
    action->deleteLater();
}

void VornToolButton::clearItems()
{
    // Goes through idActions, so it has to run before the maps are emptied.
    for (QAction *action : m_topMenu.idActions)
        m_topMenu.group->removeAction(action);
    m_topMenu.menu->clear();
    m_topMenu.actionIds.clear();
    m_topMenu.idActions.clear();
    m_topMenu.idTexts.clear();
}

// Selects from code. setChecked does not raise triggered, so neither slot below runs. A childId of
// -1, or one that is not in the submenu, still selects the parent and leaves the submenu's earlier
// choice.
void VornToolButton::setCurrItem(int id, int childId)
{
    if (!m_topMenu.idActions.contains(id) || !m_topMenu.idTexts.contains(id))
        return;
    m_topMenu.currentId = id;
    setText(m_topMenu.idTexts.value(id));
    m_topMenu.idActions.value(id)->setChecked(true);
    if (childId == -1 || !m_childMenus.contains(id))
        return;
    ItemMenu &child = m_childMenus[id];
    if (QAction *childAction = child.idActions.value(childId, nullptr)) {
        child.currentId = childId;
        childAction->setChecked(true);
    }
}

int VornToolButton::getCurrItemId() const
{
    return m_topMenu.currentId;
}

int VornToolButton::getCurrItemId(int id) const
{
    const auto it = m_childMenus.constFind(id);
    // -1 covers both an entry without a submenu and a submenu in which nothing has been chosen.
    return it == m_childMenus.constEnd() ? -1 : it->currentId;
}

void VornToolButton::slotChangeSortListType(QAction *action)
{
    const auto it = m_topMenu.actionIds.constFind(action);
    // The top menu's triggered signal also fires for actions picked in its submenus. They are not
    // in this map and are left to slotClickChildItems.
    if (it == m_topMenu.actionIds.constEnd())
        return;
    const int id = it.value();
    m_topMenu.currentId = id;
    setText(m_topMenu.idTexts.value(id));
    emit signalSlectedItem(id);
    // Sent for entries without a submenu too, with -1 as the child id. State is updated before
    // both signals, so listeners can query it.
    emit signalSlectedChildItem(id, getCurrItemId(id));
}

void VornToolButton::slotClickChildItems(QAction *action)
{
    // One slot serves every submenu, so the owner of the action is found by searching them.
    for (auto it = m_childMenus.begin(); it != m_childMenus.end(); ++it) {
        const auto found = it->actionIds.constFind(action);
        if (found == it->actionIds.constEnd())
            continue;
        const int parentId = it.key();
        const int childId = found.value();
        m_topMenu.currentId = parentId;
        setText(m_topMenu.idTexts.value(parentId));
        // Clicking a child does not check its parent, so that is done here to keep both levels in
        // step.
        if (QAction *parentAction = m_topMenu.idActions.value(parentId, nullptr))
            parentAction->setChecked(true);
        it->currentId = childId;
        emit signalSlectedChildItem(parentId, childId);
        // Leaving right after the signal means the iterator is not used again if a listener
        // changed the submenus.
        return;
    }
}
