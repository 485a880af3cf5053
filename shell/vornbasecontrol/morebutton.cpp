/*
 * Paints the whole button itself, without QPushButton's own painting: a background, the text and a
 * small downward arrow after it. The checked state picks one of two colour pairs, and the text
 * comes from the copy that setText keeps.
 */
#include "morebutton.h"

#include <QPainter>
#include <QPolygon>

namespace {
constexpr auto kArrowRightReservePx = 8;
constexpr auto kArrowGapPx = 10;
constexpr auto kArrowWidthPx = 8;
constexpr auto kArrowHeightPx = 4;
} // namespace

MoreButton::MoreButton(const QString &text, QWidget *parent)
    : QPushButton(text, parent)
    , m_text(text)
{
}

void MoreButton::setText(const QString &text)
{
    // The copy is what paintEvent draws; the base class gets the text too, so that its size hint
    // fits.
    m_text = text;
    QPushButton::setText(text);
    update();
}

QString MoreButton::text() const { return m_text; }

void MoreButton::setnormalText(const QColor &clr) { m_normalText = clr; }
void MoreButton::setcheckText(const QColor &clr) { m_checkText = clr; }
void MoreButton::setnormalBk(const QColor &clr) { m_normalBk = clr; }
void MoreButton::setcheckBk(const QColor &clr) { m_checkBk = clr; }
QColor MoreButton::getnormalText() const { return m_normalText; }
QColor MoreButton::getcheckText() const { return m_checkText; }
QColor MoreButton::getnormalBk() const { return m_normalBk; }
QColor MoreButton::getcheckBk() const { return m_checkBk; }

void MoreButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const int o = m_textLeftOffset;
    int x = 0;
    if (m_text.isEmpty()) {
        x = width() - kArrowGapPx;
    } else {
        const int w = painter.fontMetrics().horizontalAdvance(m_text);
        const bool checked = isChecked();
        painter.setPen(checked ? m_checkText : m_normalText);
        const QColor bk = checked ? m_checkBk : m_normalBk;
        // fillRect below brings its own colour; this brush fills the arrow, which thus has the
        // background's colour and the text's as outline.
        painter.setBrush(QBrush(bk, Qt::SolidPattern));
        painter.fillRect(rect().adjusted(0, 0, -kArrowRightReservePx, 0), bk);
        painter.drawText(QRect(o, 0, w, height()), Qt::AlignCenter, m_text);
        x = w + kArrowGapPx;
    }
    // With text 40 wide, x is 50 and the arrow spans 56 to 64, 8 pixels after the text's end at
    // 48.
    const int ax = x + o - 2;
    const int ay = height() / 2 - 2;
    QPolygon arrow;
    arrow << QPoint(ax, ay) << QPoint(ax + kArrowWidthPx, ay)
          << QPoint(ax + kArrowWidthPx / 2, ay + kArrowHeightPx) << QPoint(ax, ay);
    painter.drawPolygon(arrow);
}
