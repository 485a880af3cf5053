#include "statusbar.h"

#include "csubtab.h"

#include <QGridLayout>
#include <QHBoxLayout>

StatusBar::StatusBar(QWidget *parent, const QString &path)
    : BaseWidget(parent, path)
{
}

QWidget *StatusBar::widgetAtPosition(const int &row, const int &column)
{
    if (row < 0 || column < 0)
        return nullptr;
    if (!m_grid) {
        m_grid = new QGridLayout(this);
        m_grid->setContentsMargins(0, 0, 0, 0);
        m_grid->setSpacing(0);
    }
    QWidget *&cell = m_cells[qMakePair(row, column)];
    if (!cell) {
        cell = new QWidget(this);
        m_grid->addWidget(cell, row, column);
    }
    return cell;
}

NavigatorBar::NavigatorBar(QWidget *parent, const QString &path)
    : BaseWidget(parent, path)
    , m_layout(new QHBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
}

CSubTab *NavigatorBar::addCSubTab(int tabType, const QString &name)
{
    auto *tab = new CSubTab(this, QString());
    tab->setObjectName(name);
    m_layout->addWidget(tab);
    connect(tab, &CSubTab::currentButtonChanged, this, [this, tabType](int id) { emit subTabSectionChanged(tabType, id); });
    return tab;
}
