/*
 * Shortens a text wider than the limit once, at construction, and puts the full text in the
 * tooltip.
 */
#include "elidedlabel.h"

#include <QFontMetrics>

namespace {
constexpr auto kElideWidthPx = 40;
}

ElidedLabel::ElidedLabel(const QString &text, QWidget *parent)
    : QLabel(text, parent)
{
    const QFontMetrics fm(font());
    if (!text.isEmpty() && fm.horizontalAdvance(text) > kElideWidthPx) {
        setText(fm.elidedText(text, Qt::ElideRight, kElideWidthPx));
        setToolTip(text);
    }
}
