#pragma once

#include "vornbasecontrol_global.h"

#include <QFrame>

// A separator line whose box can be thicker than the one-pixel line drawn in it.
class VORNBASECONTROL_EXPORT VornLine : public QFrame
{
    Q_OBJECT

public:
    explicit VornLine(QWidget *parent = nullptr, const QString &name = QString());
    explicit VornLine(Qt::Orientation orientation, QWidget *parent = nullptr, const QString &name = QString());

    void setVornlineWidth(const int &width);

private:
    void setup(const QString &name);

    Qt::Orientation m_orientation = Qt::Horizontal;
    int m_width = 1;
};
