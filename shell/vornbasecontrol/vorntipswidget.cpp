/*
 * Shows stacked text labels in a frameless popup of fixed width, which Qt closes when the user
 * clicks outside it.
 */
#include "vorntipswidget.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {
constexpr auto kTipsWidthPx = 300;
constexpr auto kTipsMarginPx = 10;
constexpr auto kTipsSpacingPx = 5;
} // namespace

VornTipsWidget::VornTipsWidget(Style, QWidget *parent)
    : BaseWidget(parent, QString())
{
    setWindowFlags(Qt::FramelessWindowHint | Qt::Popup);
    // With 10-pixel margins on both sides, 280 of the 300 pixels remain for text, which is where
    // wrapped labels break.
    setFixedWidth(kTipsWidthPx);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(kTipsMarginPx, kTipsMarginPx, kTipsMarginPx, kTipsMarginPx);
    m_layout->setSpacing(kTipsSpacingPx);
}

QObject *VornTipsWidget::addSimpleLabel(const QString &text, bool wordWrap)
{
    auto *label = new QLabel(text, this);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setWordWrap(wordWrap);
    m_layout->addWidget(label);
    m_labels.insert(label, label);
    // The label belongs to this widget, so callers must not keep the pointer beyond its lifetime.
    return label;
}
