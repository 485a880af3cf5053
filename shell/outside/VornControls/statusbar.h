#pragma once

#include "vorncontrols_global.h"
#include "basewidget.h"

#include <QMap>
#include <QPair>

class CSubTab;
class QHBoxLayout;
class QVBoxLayout;

// Base of the shell's status bar: its area is rows of cells, each a
// container widget handed out on first request. Every row is a strip of its
// own, as wide as the bar: a row of one cell is not squeezed into the
// column widths of another row. Within a row the cells stand in column
// order and keep their natural width unless given a stretch.
class VORNCONTROLS_EXPORT StatusBar : public BaseWidget
{
    Q_OBJECT

public:
    explicit StatusBar(QWidget *parent = nullptr, const QString &path = QString());

    QWidget *widgetAtPosition(const int &row, const int &column);
    // The share of the row's spare width the cell takes (0: none).
    void setCellStretch(int row, int column, int stretch);

private:
    QHBoxLayout *rowLayout(int row);

    QVBoxLayout *m_rows = nullptr;
    QMap<int, QHBoxLayout *> m_rowLayouts;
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
