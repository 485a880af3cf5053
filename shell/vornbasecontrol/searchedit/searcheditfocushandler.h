/*
 * Interface through which the search edit reports focus changes of its line edit and result table.
 */
#pragma once

#include "vornbasecontrol_global.h"

#include <QObject>

class VORNBASECONTROL_EXPORT SearchEditFocusHandler : public QObject
{
    Q_OBJECT
public:
    explicit SearchEditFocusHandler(QObject *parent = nullptr);

    virtual void focusIn() = 0;
    virtual void focusOut() = 0;
};
