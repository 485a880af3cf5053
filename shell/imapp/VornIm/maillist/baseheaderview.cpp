/*
 * Paints table header sections by hand and decides which mouse clicks may reach QHeaderView's
 * sorting. Column descriptions supply title, alignment, role and sortability for both painting and
 * clicking. The check-all state changes either through a click, which emits stateChanged, or
 * through onStateChanged, which only stores it and repaints.
 */
#include "maillist/baseheaderview.h"

#include "records/itemroles.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QStyleOptionHeader>

namespace Imx {

BaseHeaderView::BaseHeaderView(Qt::Orientation orientation, QWidget *parent)
    : QHeaderView(orientation, parent)
{
    // A QHeaderView created by hand ignores clicks until this is switched on, and sorting by click
    // depends on it.
    setSectionsClickable(true);
    setHighlightSections(false);
}

void BaseHeaderView::setColumnInfos(const QVector<TabColumnInfo> &infos)
{
    m_infos = infos;
    viewport()->update();
}

TabColumnInfo BaseHeaderView::infoOf(int logicalIndex) const
{
    if (logicalIndex >= 0 && logicalIndex < m_infos.size())
        return m_infos.at(logicalIndex);
    // Sections without a description count as unsortable, so clicks on them stay away from the
    // sorting.
    TabColumnInfo none;
    none.sortable = 0;
    return none;
}

bool BaseHeaderView::isCheckSection(int logicalIndex) const
{
    return infoOf(logicalIndex).role == CheckedRole;
}

void BaseHeaderView::setChecked(bool checked)
{
    m_checked = checked;
    viewport()->update();
}

void BaseHeaderView::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    if (!rect.isValid())
        return;
    const TabColumnInfo info = infoOf(logicalIndex);
    QStyleOptionHeader opt;
    initStyleOption(&opt);
    opt.rect = rect;
    opt.section = logicalIndex;
    style()->drawControl(QStyle::CE_HeaderSection, &opt, painter, this);

    const int align = info.alignment | Qt::AlignVCenter;
    const bool indicated = isSortIndicatorShown() && sortIndicatorSection() == logicalIndex;
    QRect label = rect;
    if (align & Qt::AlignLeft)
        label.adjust(m_leftMargin, 0, 0, 0);
    else if (align & Qt::AlignRight)
        label.adjust(0, 0, -m_rightMargin, 0);
    // Right-aligned titles move a further 10 pixels left to make room for the arrow, which is
    // drawn to the right of the label.
    if (indicated && (align & Qt::AlignRight))
        label.adjust(0, 0, -10, 0);

    QStyleOptionHeader text(opt);
    text.rect = label;
    text.text = info.title;
    text.textAlignment = Qt::Alignment(align);
    // The label is drawn without an arrow because the arrow is placed separately below, right
    // after the title text.
    text.sortIndicator = QStyleOptionHeader::None;
    QApplication::style()->drawControl(QStyle::CE_HeaderLabel, &text, painter, this);

    if (indicated && info.sortable) {
        const int textWidth = fontMetrics().horizontalAdvance(info.title);
        int left;
        // The arrow starts 4 pixels after the title. For a centred title 40 wide in a section from
        // 0 to 99, that is 49 + 20 + 4 = 73.
        if (align & Qt::AlignRight)
            left = label.right() + 4;
        else if (align & Qt::AlignLeft)
            left = label.left() + textWidth + 4;
        else
            left = (rect.left() + rect.right()) / 2 + textWidth / 2 + 4;
        QStyleOptionHeader arrow(opt);
        arrow.rect = QRect(left, 0, 9, rect.height());
        // Ascending pairs with SortDown, as in QHeaderView's own painting.
        arrow.sortIndicator = sortIndicatorOrder() == Qt::AscendingOrder ? QStyleOptionHeader::SortDown
                                                                          : QStyleOptionHeader::SortUp;
        style()->drawPrimitive(QStyle::PE_IndicatorHeaderArrow, &arrow, painter, this);
    }

    if (info.role == CheckedRole) {
        const QPixmap box(m_checked ? QStringLiteral(":/img/pages/checked.png") : QStringLiteral(":/img/pages/uchecked.png"));
        if (!box.isNull()) {
            // Dividing by the pixel ratio gives the logical size: a 32 pixel image with ratio 2
            // covers 16 units.
            QRect target(QPoint(0, 0), box.size() / box.devicePixelRatio());
            target.moveCenter(rect.center());
            painter->drawPixmap(target, box);
        }
    }
}

void BaseHeaderView::mousePressEvent(QMouseEvent *event)
{
    const int section = logicalIndexAt(event->pos());
    // Only a check column has a check-all box to press.
    if ((event->buttons() & Qt::LeftButton) && section == 0 && isCheckSection(section)) {
        // The press is kept from QHeaderView, so it starts neither a section click nor a
        // selection; the release does the toggling.
        m_pressed = true;
        return;
    }
    QHeaderView::mousePressEvent(event);
}

void BaseHeaderView::mouseReleaseEvent(QMouseEvent *event)
{
    const int section = logicalIndexAt(event->pos());
    if (section >= 0) {
        if (m_pressed) {
            // A click on a partial state always leads to fully checked; otherwise the box simply
            // flips.
            if (m_partialSeen && m_partial) {
                m_checked = true;
                m_partial = false;
            } else {
                m_checked = !m_checked;
            }
            viewport()->update();
            // The numbers match Qt::CheckState. A click yields only 2 or 0; the partial state 1
            // can only come in through onStateChanged.
            emit stateChanged(m_checked ? 2 : 0);
        }
        m_pressed = false;
        // QHeaderView flips the sort indicator and emits sectionClicked on release, so bypassing
        // it here keeps unsortable columns from sorting.
        if (!infoOf(section).sortable) {
            QWidget::mouseReleaseEvent(event);
            return;
        }
    }
    QHeaderView::mouseReleaseEvent(event);
}

void BaseHeaderView::onStateChanged(int state)
{
    // Nothing is emitted here, so a state received from the model does not bounce back to it.
    // State 1 leaves m_checked false, and the box is therefore painted unticked.
    if (state == 1) {
        m_partialSeen = true;
        m_partial = true;
    } else {
        m_partial = false;
    }
    m_checked = state == 2;
    viewport()->update();
}

} // namespace Imx
