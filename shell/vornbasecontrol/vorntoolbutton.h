/*
 * Declares a button with a menu of exclusive choices and optional submenus, along with the record
 * that ties a menu's actions to ids and texts.
 */
#pragma once

#include "vornbasecontrol_global.h"

#include <QMap>
#include <QString>
#include <QToolButton>

class QAction;
class QActionGroup;
class QMenu;

/* Copies share the same menu and group, since the pointers are not owned here. The two action maps
   mirror each other and have to be changed together. */
struct ItemMenu
{
    QMenu *menu = nullptr;
    QActionGroup *group = nullptr;
    QMap<QAction *, int> actionIds;
    QMap<int, QAction *> idActions;
    QMap<int, QString> idTexts;
    /* -1 means nothing is chosen, so it should not be used as an item id. */
    int currentId = -1;
};

class VORNBASECONTROL_EXPORT VornToolButton : public QToolButton
{
    Q_OBJECT
public:
    explicit VornToolButton(QWidget *parent = nullptr);

    void addItem(const QString &text, int id);
    void addChildItem(int parentId, const QString &text, int childId);
    void clearItems(int id);
    void clearItems();
    void setCurrItem(int id, int childId);
    int getCurrItemId() const;
    int getCurrItemId(int id) const;

signals:
    void signalSlectedItem(int id);
    /* Follows a click on either level; signalSlectedItem is sent for top-level clicks alone. */
    void signalSlectedChildItem(int id, int childId);

public slots:
    void slotChangeSortListType(QAction *action);
    void slotClickChildItems(QAction *action);

private:
    ItemMenu m_topMenu;
    QMap<int, ItemMenu> m_childMenus;
};
