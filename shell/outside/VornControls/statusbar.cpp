#include "statusbar.h"

StatusBar::StatusBar(QWidget *parent, const QString &path)
    : BaseWidget(parent, path)
{
}

NavigatorBar::NavigatorBar(QWidget *parent, const QString &path)
    : BaseWidget(parent, path)
{
}
