/*
 * Assignment copies nothing, since the class has no members.
 */
#include "basecontrol.h"

baseControl::baseControl() = default;
baseControl::baseControl(const baseControl &) = default;

baseControl &baseControl::operator=(const baseControl &)
{
    return *this;
}
