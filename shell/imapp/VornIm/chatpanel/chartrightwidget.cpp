/*
 * An inert side widget: construction only reaches BaseWidget, and switchType ignores its argument.
 */
#include "chartrightwidget.h"

namespace Imx {

ChartRightWidget::ChartRightWidget(QWidget *parent, QString name)
    : BaseWidget(parent, name)
{
}

ChartRightWidget::~ChartRightWidget() = default;

void ChartRightWidget::switchType(int) {}

} // namespace Imx
