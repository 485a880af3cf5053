/*
 * Lays out bars whose parts are created on demand. The status bar is a grid made of one horizontal
 * strip per row inside a vertical layout; asking for a cell creates the cell and, if needed, its
 * strip, and keeps both in maps for later requests. The navigator bar appends tabs to a single
 * strip and forwards their changes through one signal.
 */
#include "statusbar.h"

#include "csubtab.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <iterator>

StatusBar::StatusBar(QWidget *parent, const QString &path)
    : BaseWidget(parent, path)
{
}

QHBoxLayout *StatusBar::rowLayout(int row)
{
    if (!m_rows) {
        m_rows = new QVBoxLayout(this);
        m_rows->setContentsMargins(0, 0, 0, 0);
        m_rows->setSpacing(0);
    }
    // A reference into the map: a new row gets a null entry here, which the assignment below
    // fills.
    QHBoxLayout *&strip = m_rowLayouts[row];
    if (!strip) {
        strip = new QHBoxLayout;
        strip->setContentsMargins(0, 0, 0, 0);
        strip->setSpacing(0);
        // Rows stand in row order, whatever order they are asked for in.
        const int index = int(std::distance(m_rowLayouts.begin(), m_rowLayouts.find(row)));
        // The row is already in the map, so its distance from the start is its place: with rows 0
        // and 2 present, asking for row 1 gives index 1.
        m_rows->insertLayout(index, strip, 1);
    }
    return strip;
}

QWidget *StatusBar::widgetAtPosition(const int &row, const int &column)
{
    if (row < 0 || column < 0)
        return nullptr;
    const auto key = qMakePair(row, column);
    if (QWidget *cell = m_cells.value(key))
        return cell;
    QHBoxLayout *strip = rowLayout(row);
    auto *cell = new QWidget(this);
    m_cells.insert(key, cell);
    // Counts the cells of this row to the left of the new one: with columns 0 and 3 present,
    // column 2 goes in at index 1.
    int index = 0;
    for (auto it = m_cells.constBegin(); it != m_cells.constEnd(); ++it) {
        if (it.key().first == row && it.key().second < column)
            ++index;
    }
    strip->insertWidget(index, cell);
    return cell;
}

void StatusBar::setCellStretch(int row, int column, int stretch)
{
    // Creates the cell and its strip if they do not exist yet, so stretches may be set before the
    // cells are used.
    QWidget *cell = widgetAtPosition(row, column);
    if (QHBoxLayout *strip = m_rowLayouts.value(row))
        strip->setStretchFactor(cell, stretch);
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
    // The tab reports only a button id; the captured tabType lets listeners of the shared signal
    // tell the tabs apart.
    connect(tab, &CSubTab::currentButtonChanged, this, [this, tabType](int id) { emit subTabSectionChanged(tabType, id); });
    return tab;
}
