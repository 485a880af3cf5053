#include "livescreenshot.h"

#include "outsidecalllog.h"

LiveScreenShot::LiveScreenShot(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("LiveScreenShot"));
    resize(360, 48);
}

void LiveScreenShot::showToolBar()
{
    OutsideCallLog::append(QStringLiteral("LiveScreenShot::showToolBar"));
    show();
}

void LiveScreenShot::hideToolBar()
{
    OutsideCallLog::append(QStringLiteral("LiveScreenShot::hideToolBar"));
    hide();
}
