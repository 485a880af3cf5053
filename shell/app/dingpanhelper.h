#pragma once

#include "vornobject.h"

#include <QObject>

class QWidget;

// The shell's side of the intraday alerts: a bus object without a look.
class DingPanHelper : public QObject, public VornObject
{
    Q_OBJECT

public:
    explicit DingPanHelper(QWidget *parent = nullptr);

protected:
    QWidget *m_parentWidget;
};
