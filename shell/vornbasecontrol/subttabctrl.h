/*
 * Declares a tab row whose surplus tabs go into a menu. Callers add items, then call resizeTab()
 * or let a resize do it, and hear of choices through currentButtonChanged, whether they were made
 * in the strip or in the menu.
 */
#pragma once

#include "basewidget.h"
#include "csubtab.h"
#include "subtablineinfo.h"
#include "vornbasecontrol_global.h"

#include <QMap>
#include <QPoint>
#include <QVector>

class MoreButton;
class QAction;
class QMenu;

class VORNBASECONTROL_EXPORT SubtTabCtrl : public BaseWidget
{
    Q_OBJECT
public:
    struct MenuItem
    {
        QString text;
        int id = -1;
        /* In pixels; 0 stands for the control's default width. */
        int width = 0;
        bool hasLine = false;
        int flags = 0;
    };

    explicit SubtTabCtrl(QWidget *parent = nullptr, const QString &tabName = QStringLiteral("gSubCtrlTab"),
                         const QString &moreName = QStringLiteral("moreButton"), int defaultWidth = 60,
                         int height = 22);

    void addButton(const QString &text, const int &id, bool measure = false, bool hasLine = false, int flags = 0);
    void addWidget(QWidget *widget);
    void clear();
    void resizeTab();
    /* Id of the checked tab or of the hidden item named on the More button, -1 if there is
       neither. */
    int currentButton() const;
    void setCurrentButton(const int &id);
    /* Takes effect for separators built by the next resizeTab(). */
    void setLineInfo(const SubTabLineInfo &info);
    void setStretchLastType(CSubTab::StretchLastType type);
    /* Hides the QWidget function of the same name, which is not virtual: a call through a QWidget
       pointer sets the margins of the whole control instead. */
    void setContentsMargins(int left, int top, int right, int bottom);
    /* Returns all items, shown and hidden, in the order they were added. */
    QVector<MenuItem> getMenuItem() const;

signals:
    void currentButtonChanged(int id);
    void rightKeyClicked(int id, QPoint globalPos);

public slots:
    void slotTabChangeId(int id);
    void slotMenuActionTriggered(QAction *action);
    void slotButtonClic(bool checked);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int calMoreBtnDefaultWidth();
    int captionWidth(const QString &text) const;
    void clearMenu();

    /* Id of the chosen item, -1 for none. */
    int m_current = -1;
    QVector<MenuItem> m_items;
    CSubTab *m_tab = nullptr;
    MoreButton *m_moreBtn = nullptr;
    QMap<int, MenuItem> m_hiddenById;
    QMap<QString, MenuItem> m_hiddenByText;
    QMenu *m_menu = nullptr;
    int m_moreWidth = 60;
    int m_defaultWidth = 60;
    /* Set by a menu choice and cleared by the next tab change, which then lays the row out again. */
    bool m_menuChosen = false;
    SubTabLineInfo m_lineInfo;
    QHBoxLayout *m_layout = nullptr;
};
