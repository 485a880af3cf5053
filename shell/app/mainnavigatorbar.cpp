#include "mainnavigatorbar.h"

MainNavigatorBar::MainNavigatorBar(QWidget *parent, const QString &path)
    : NavigatorBar(parent, path)
{
    setFixedHeight(kHeight);
}
