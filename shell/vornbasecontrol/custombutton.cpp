/*
 * A button that shortens a long caption once, at construction, and toggles only when the mouse is
 * released inside a small square at its top right.
 */
#include "custombutton.h"

#include <QFontMetrics>
#include <QMouseEvent>

namespace {
constexpr auto kElideWidthPx = 47;
}

CustomButton::CustomButton(const QString &text, QWidget *parent)
    : QPushButton(text, parent)
    , m_fullText(text)
{
    const QFontMetrics fm(font());
    if (fm.horizontalAdvance(text) >= kElideWidthPx) {
        QPushButton::setText(fm.elidedText(text, Qt::ElideRight, kElideWidthPx));
        setToolTip(text);
    }
}

QString CustomButton::text() const
{
    return m_fullText;
}

void CustomButton::mouseReleaseEvent(QMouseEvent *event)
{
    // For a width of 60 and a side of 11 the zone spans x 48 to 58 and y 0 to 10.
    const QRect zone(width() - 1 - m_checkZoneSide, 0, m_checkZoneSide, m_checkZoneSide);
    if (!zone.contains(event->pos()))
        return;
    if (isChecked()) {
        setChecked(false);
        emit btnChecked(false);
    } else {
        setChecked(true);
        emit btnChecked(true);
    }
}
