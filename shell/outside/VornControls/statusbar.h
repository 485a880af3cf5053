#pragma once

#include "vorncontrols_global.h"
#include "basewidget.h"

#include <QMap>
#include <QPair>

class CSubTab;
class QGridLayout;
class QHBoxLayout;

// Base of the shell's status bar: its area is a grid of cells, each a
// container widget handed out on first request.
class VORNCONTROLS_EXPORT StatusBar : public BaseWidget
{
    Q_OBJECT

public:
    explicit StatusBar(QWidget *parent = nullptr, const QString &path = QString());

    QWidget *widgetAtPosition(const int &row, const int &column);

private:
    QGridLayout *m_grid = nullptr;
    QMap<QPair<int, int>, QWidget *> m_cells;
};

// Base of the shell's navigator bar: a row of tab strips; a pick in any of
// them is reported as (tab type, id).
class VORNCONTROLS_EXPORT NavigatorBar : public BaseWidget
{
    Q_OBJECT

public:
    explicit NavigatorBar(QWidget *parent = nullptr, const QString &path = QString());

    CSubTab *addCSubTab(int tabType, const QString &name);

signals:
    void subTabSectionChanged(int tabType, int id);

private:
    QHBoxLayout *m_layout;
};
