/*
 * A copyable class that holds no data of its own.
 */
#pragma once

#include "vornbasecontrol_global.h"

class VORNBASECONTROL_EXPORT baseControl
{
public:
    baseControl();
    baseControl(const baseControl &other);
    baseControl &operator=(const baseControl &other);
};
