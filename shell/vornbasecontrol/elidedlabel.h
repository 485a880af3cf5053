/*
 * A label that elides its constructor text; later setText() calls do not.
 */
#pragma once

#include "vornbasecontrol_global.h"

#include <QLabel>

class VORNBASECONTROL_EXPORT ElidedLabel : public QLabel
{
    Q_OBJECT
public:
    explicit ElidedLabel(const QString &text, QWidget *parent = nullptr);
};
