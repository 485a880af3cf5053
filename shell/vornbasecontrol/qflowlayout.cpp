/*
 * Places items left to right and starts a new row when the next one does not fit, so the height
 * depends on the width. heightForWidth runs doLayout without moving anything and setGeometry runs
 * it to place the items, so measuring and placing follow the same rules. The bulk add and remove
 * methods edit the list directly and can rerun the placement at once over the current geometry.
 * Items still in the list are deleted with the layout.
 */
#include "qflowlayout.h"

#include <QWidget>

#include <algorithm>

QFlowLayout::QFlowLayout(QWidget *parent, int margin, int hSpacing, int vSpacing)
    : QLayout(parent)
    , m_hSpace(hSpacing)
    , m_vSpace(vSpacing)
{
    // -1 leaves Qt's default margins in force; 0 is a real margin.
    if (margin != -1)
        setContentsMargins(margin, margin, margin, margin);
}

QFlowLayout::QFlowLayout(int margin, int hSpacing, int vSpacing)
    : m_hSpace(hSpacing)
    , m_vSpace(vSpacing)
{
    if (margin != -1)
        setContentsMargins(margin, margin, margin, margin);
}

QFlowLayout::~QFlowLayout()
{
    qDeleteAll(m_itemList);
    m_itemList.clear();
}

void QFlowLayout::addItem(QLayoutItem *item)
{
    m_itemList.append(item);
}

void QFlowLayout::addItems(const QList<QLayoutItem *> &items, bool relayout)
{
    m_itemList.append(items);
    if (relayout)
        doLayout(geometry(), false);
}

void QFlowLayout::remove(QLayoutItem *item, bool relayout)
{
    // Taken out but not deleted: the destructor no longer frees the item, so that falls to the
    // caller. A pointer not in the list is ignored.
    m_itemList.removeOne(item);
    if (relayout)
        doLayout(geometry(), false);
}

void QFlowLayout::removeItems(const QList<QLayoutItem *> &items, bool relayout)
{
    for (QLayoutItem *item : items)
        m_itemList.removeOne(item);
    if (relayout)
        doLayout(geometry(), false);
}

void QFlowLayout::removeAll(bool relayout)
{
    // The pointers are dropped without deleting the items, so the caller must already hold them.
    m_itemList.clear();
    if (relayout)
        doLayout(geometry(), false);
}

int QFlowLayout::horizontalSpacing() const
{
    // 0 is a real gap; only a negative value defers to the parent.
    if (m_hSpace >= 0)
        return m_hSpace;
    return smartSpacing(QStyle::PM_LayoutHorizontalSpacing);
}

int QFlowLayout::verticalSpacing() const
{
    if (m_vSpace >= 0)
        return m_vSpace;
    return smartSpacing(QStyle::PM_LayoutVerticalSpacing);
}

Qt::Orientations QFlowLayout::expandingDirections() const
{
    return {};
}

bool QFlowLayout::hasHeightForWidth() const
{
    return true;
}

int QFlowLayout::heightForWidth(int width) const
{
    return doLayout(QRect(0, 0, width, 0), true);
}

int QFlowLayout::count() const
{
    return m_itemList.size();
}

QLayoutItem *QFlowLayout::itemAt(int index) const
{
    // value() gives null outside the range, which is how Qt's loops over a layout find the end.
    return m_itemList.value(index);
}

QLayoutItem *QFlowLayout::takeAt(int index)
{
    if (index >= 0 && index < m_itemList.size())
        return m_itemList.takeAt(index);
    return nullptr;
}

QSize QFlowLayout::minimumSize() const
{
    QSize size;
    for (const QLayoutItem *item : m_itemList)
        size = size.expandedTo(item->minimumSize());
    const QMargins cm = contentsMargins();
    const bool uniform = cm.left() == cm.top() && cm.top() == cm.right() && cm.right() == cm.bottom();
    const int m = uniform ? cm.left() : -1;
    size += QSize(2 * m, 2 * m);
    return size;
}

QSize QFlowLayout::sizeHint() const
{
    return minimumSize();
}

void QFlowLayout::setGeometry(const QRect &rect)
{
    // The base class stores rect, which geometry() later returns to the relayout calls above.
    QLayout::setGeometry(rect);
    doLayout(rect, false);
}

int QFlowLayout::doLayout(const QRect &rect, bool testOnly) const
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    getContentsMargins(&left, &top, &right, &bottom);
    const QRect effective = rect.adjusted(left, top, -right, -bottom);
    int x = effective.x();
    int y = effective.y();
    int lineHeight = 0;

    for (QLayoutItem *item : m_itemList) {
        int spaceX = horizontalSpacing();
        int spaceY = verticalSpacing();
        // An item without a widget has no style to ask; it then gets no gap.
        QWidget *wid = item->widget();
        // -1 means the parent gave no spacing, so the item's own style is asked for the gap
        // between two push buttons.
        if (spaceX == -1)
            spaceX = wid ? wid->style()->layoutSpacing(QSizePolicy::PushButton, QSizePolicy::PushButton, Qt::Horizontal) : 0;
        if (spaceY == -1)
            spaceY = wid ? wid->style()->layoutSpacing(QSizePolicy::PushButton, QSizePolicy::PushButton, Qt::Vertical) : 0;

        const QSize hint = item->sizeHint();
        int nextX = x + hint.width() + spaceX;
        // The gap after the item is not counted, and lineHeight > 0 keeps a too-wide first item on
        // its row. Width 100, gap 10, items 40 x 20: two go to x 0 and 50, the third would end at
        // 140 and starts a row at y 20 + 10 = 30.
        if (nextX - spaceX > effective.right() && lineHeight > 0) {
            x = effective.x();
            y = y + lineHeight + spaceY;
            nextX = x + hint.width() + spaceX;
            lineHeight = 0;
        }
        if (!testOnly)
            item->setGeometry(QRect(QPoint(x, y), hint));
        x = nextX;
        lineHeight = std::max(lineHeight, hint.height());
    }
    // Measured from the top of rect, margins included: 30 + 20 = 50 in that example with zero
    // margins.
    return y + lineHeight - rect.y() + bottom;
}

int QFlowLayout::smartSpacing(QStyle::PixelMetric pm) const
{
    QObject *parentObj = parent();
    if (!parentObj)
        return -1;
    if (parentObj->isWidgetType()) {
        auto *pw = static_cast<QWidget *>(parentObj);
        return pw->style()->pixelMetric(pm, nullptr, pw);
    }
    // A layout's parent is either a widget or another layout, so the cast holds here.
    return static_cast<QLayout *>(parentObj)->spacing();
}
