/*
 * Draws a row of text items in one label and turns presses on them into signalTextClicked. Items
 * are laid out from the left in slots as wide as their text plus padding, and those that do not
 * fit are reached through a "more" label. Hit testing, lookup and painting each repeat this walk
 * instead of storing slots, so all three must keep using slotWidth(), fits() and reservedWidth()
 * alike. A press or setCurrentItem() records the choice, and the next paint shows it.
 */
#include "inditem.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

namespace {
constexpr auto kSlotPaddingPx = 20;
constexpr auto kSeparatorSpanPx = 9;
// Both marks are negative so that they cannot be mistaken for an item index.
constexpr auto kPressedNothing = -1;
constexpr auto kPressedMore = -2;

int slotWidth(const QFontMetrics &fm, const QString &text)
{
    return fm.horizontalAdvance(text) + kSlotPaddingPx;
}
} // namespace

IndItem::IndItem(QWidget *parent)
    : QLabel(parent)
    , m_borderClr(QStringLiteral("#0f1317"))
{
    setObjectName(QStringLiteral("IndItem"));
}

// Painting, hit testing and IndMenuMaster all compare against this one list, so an ordinary item
// must not carry the same text.
const QStringList &IndItem::moreLabels()
{
    static const QStringList labels{QStringLiteral("更多")};
    return labels;
}

void IndItem::init()
{
    // Slots start at (0, 0), so this point lies in none of them; m_current is left as it was.
    m_pressPos = QPoint(-1, -1);
    m_pressedText.clear();
    m_drawn = false;
}

void IndItem::setCurrentItem(const QString &text, bool silent)
{
    m_silent = silent;
    m_resized = false;
    m_pending = true;
    m_pressedText = text;
    m_current = text;
    update();
    // A choice made by the program is reported here, once, if asked for; the
    // paint that follows only shows it.
    if (silent)
        return;
    QRect slot;
    // An item that is unknown or does not fit gives -1 and is not reported, though it is still
    // recorded as current.
    const int index = fittingSlotOf(text, slot);
    if (index >= 0)
        emit signalTextClicked(0, index, text, mapToGlobal(slot.bottomRight()));
}

QString IndItem::currentItem() const
{
    return m_current;
}

void IndItem::updatePosition()
{
    update();
}

QColor IndItem::norClr() const { return m_norClr; }
QColor IndItem::selClr() const { return m_selClr; }
QColor IndItem::borderClr() const { return m_borderClr; }
void IndItem::setNorClr(const QColor &clr) { m_norClr = clr; }
void IndItem::setSelClr(const QColor &clr) { m_selClr = clr; }
void IndItem::setBorderClr(const QColor &clr) { m_borderClr = clr; }

// The room is set aside even when every item fits and the label is not drawn.
int IndItem::reservedWidth(const QFontMetrics &fm) const
{
    int reserved = 0;
    for (const QString &label : moreLabels())
        reserved += slotWidth(fm, label);
    return reserved;
}

// The limit is exclusive: with 100 pixels available, a slot at 60 that is 40 wide ends at 100 and
// does not fit.
bool IndItem::fits(int x, int w, int available) const
{
    return x < available && x + w < available;
}

int IndItem::fittingSlotOf(const QString &text, QRect &slot) const
{
    const QFontMetrics fm(font());
    const int available = width() - reservedWidth(fm);
    int x = 0;
    for (int i = 0; i < m_items.size(); ++i) {
        const int w = slotWidth(fm, m_items.at(i));
        // The first item that does not fit ends the search, even if a later, narrower one would;
        // slot is then left untouched.
        if (!fits(x, w, available))
            return -1;
        if (m_items.at(i) == text) {
            slot = QRect(x, 0, w, height());
            return i;
        }
        x += w;
    }
    return -1;
}

// Also records the choice in m_pressedText and m_current. With 200 pixels, 50 of them reserved,
// and three slots 60 wide, the third would end at 180, past the 150 available. A press at x = 70
// returns 1, while one at x = 130 returns kPressedMore with the third item in m_pressedText.
int IndItem::flagsFromPosition(const QPoint &pos, QPoint &menuPos)
{
    const QFontMetrics fm(font());
    const int available = width() - reservedWidth(fm);
    int x = 0;
    for (int i = 0; i < m_items.size(); ++i) {
        const QString &item = m_items.at(i);
        const int w = slotWidth(fm, item);
        const QRect slot(x, 0, w, height());
        if (!fits(x, w, available)) {
            m_pressedText = item;
            m_current = moreLabels().first();
            menuPos = mapToGlobal(slot.bottomRight());
            return kPressedMore;
        }
        if (slot.contains(pos)) {
            m_pressedText = item;
            m_current = item;
            menuPos = mapToGlobal(slot.bottomRight());
            return i;
        }
        m_drawn = true;
        x += w;
    }
    // Reached when all items fit and none was hit, or the list is empty; the previous choice
    // stays.
    return kPressedNothing;
}

void IndItem::mousePressEvent(QMouseEvent *event)
{
    // Ignoring the event lets the press travel on to the parent widget.
    event->ignore();
    m_silent = false;
    QPoint menuPos;
    const int pressed = flagsFromPosition(event->pos(), menuPos);
    if (pressed == kPressedMore) {
        // m_pressedText holds the first item that did not fit, so its index tells the receiver
        // where the hidden items begin.
        emit signalTextClicked(1, m_items.indexOf(m_pressedText), m_current, menuPos);
        return;
    }
    m_pressPos = event->pos();
    m_resized = false;
    update();
    // One report per press, made here: painting only shows the choice.
    if (pressed >= 0)
        emit signalTextClicked(0, pressed, m_current, menuPos);
}

void IndItem::resizeEvent(QResizeEvent *event)
{
    event->ignore();
    m_resized = true;
}

void IndItem::paintEvent(QPaintEvent *event)
{
    QLabel::paintEvent(event);
    QPainter painter(this);
    const QFontMetrics fm = painter.fontMetrics();
    const int h = height();
    // Centres the separator: at a height of 29 the padding is 10, and the line runs from y = 10 to
    // y = 18, nine pixels.
    const int vpad = (h - kSeparatorSpanPx) / 2;
    const int available = width() - reservedWidth(fm);
    int x = 0;

    auto drawSlot = [&](const QRect &slot, const QString &text, const QColor &pen) {
        painter.setPen(pen);
        painter.drawText(slot, Qt::AlignCenter, text);
        painter.setPen(m_borderClr);
        painter.drawLine(slot.topRight() + QPoint(0, vpad), slot.bottomRight() - QPoint(0, vpad));
    };

    for (int i = 0; i < m_items.size(); ++i) {
        const QString item = m_items.at(i);
        const int w = slotWidth(fm, item);
        const QRect slot(x, 0, w, h);
        const bool itemFits = fits(x, w, available);
        if (!m_pending) {
            if (!itemFits) {
                // Clearing the flag makes the code after the loop draw the "more" label at the
                // current x.
                m_drawn = false;
                break;
            }
        } else {
            if (!itemFits)
                continue;
            // The chosen item has been reached in a slot that fits, so the walk returns to
            // stopping at the first overflow.
            if (m_pressedText == item && item == m_current)
                m_pending = false;
        }
        const bool selected = (slot.contains(m_pressPos) && m_pressedText == item)
                || (m_pressedText == item && item == m_current);
        drawSlot(slot, item, selected ? m_selClr : m_norClr);
        m_drawn = true;
        x += w;
    }

    if (m_drawn)
        return;
    for (const QString &label : moreLabels()) {
        const int w = slotWidth(fm, label);
        const QRect slot(x, 0, w, h);
        drawSlot(slot, label, m_pressedText == label ? m_selClr : m_norClr);
        x += w;
    }
}
