#pragma once

#include "basewidget.h"
#include "vornim_global.h"

namespace Imx {

// An exported side widget kept for hosts; it shows nothing.
class VORNIM_EXPORT ChartRightWidget : public BaseWidget
{
    Q_OBJECT

public:
    explicit ChartRightWidget(QWidget *parent = nullptr, QString name = QString());
    ~ChartRightWidget() override;

    void switchType(int type);

signals:
    void signalClosetWnd();
};

} // namespace Imx
