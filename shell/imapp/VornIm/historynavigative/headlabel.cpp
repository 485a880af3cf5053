/*
 * Paints a picture cut to a circle with a name to its right, both placed anew at every paint from
 * the label's size and the name's measured width.
 */
#include "historynavigative/headlabel.h"

#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int kHeadSide = 26;
constexpr int kHeadToName = 6;
}

HeadLabel::HeadLabel(const QString &name, const QString &headPath, QWidget *parent)
    : QLabel(parent)
    , m_head(headPath)
    , m_name(name)
{
}

void HeadLabel::paintEvent(QPaintEvent *)
{
    const int nameWidth = fontMetrics().horizontalAdvance(m_name);
    // At a width of 200 and a name of 60 px, x is (200 - 60 - 26) / 2 = 57, and the name starts at
    // 57 + 26 + 6 = 89.
    const int x = (width() - nameWidth - kHeadSide) / 2;
    const int y = (height() - kHeadSide) / 2;

    QPixmap round(kHeadSide, kHeadSide);
    round.fill(Qt::transparent);
    {
        QPainter p(&round);
        p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        QPainterPath circle;
        circle.addEllipse(0, 0, kHeadSide, kHeadSide);
        p.setClipPath(circle);
        if (!m_head.isNull())
            p.drawPixmap(QRect(0, 0, kHeadSide, kHeadSide), m_head);
    }

    QPainter painter(this);
    painter.drawPixmap(x, y, round);
    const QRect nameRect(QPoint(x + kHeadSide + kHeadToName, 0), QPoint(width() - 1, height() - 1));
    painter.drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter, m_name);
}
