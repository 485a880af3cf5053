#pragma once

#include "vorncontrols_global.h"

// The chart drawing lines; the exit procedure writes them.
class VORNCONTROLS_EXPORT LinesDataMgr
{
public:
    static void save();
};
