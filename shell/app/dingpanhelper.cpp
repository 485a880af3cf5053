#include "dingpanhelper.h"

#include <QWidget>

DingPanHelper::DingPanHelper(QWidget *parent)
    : QObject(parent)
    , VornObject(QStringLiteral("dingpan_helper"))
    , m_parentWidget(parent)
{
}
