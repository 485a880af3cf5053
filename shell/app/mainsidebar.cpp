#include "mainsidebar.h"

MainSideBar::MainSideBar(QWidget *parent, const QString &path)
    : BaseWidget(parent, path)
{
    setFixedWidth(kWidth);
}
