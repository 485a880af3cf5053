/*
 * Gives the widget a fixed size of 20 by 9 pixels and an object name that style sheets can select.
 */
#include "hottipwidget.h"

namespace {
constexpr auto kBadgeWidthPx = 20;
constexpr auto kBadgeHeightPx = 9;
} // namespace

HotTipWidget::HotTipWidget(QWidget *parent)
    : BaseWidget(parent, QString())
{
    setObjectName(QStringLiteral("HotTipWidget"));
    setFixedSize(kBadgeWidthPx, kBadgeHeightPx);
}
