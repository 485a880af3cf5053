#include "dingpanhelper.h"

DingPanHelper::DingPanHelper(QWidget *parent, const QString &path)
    : BaseWidget(parent, path)
{
    setFixedSize(0, 0);
    hide();
}
