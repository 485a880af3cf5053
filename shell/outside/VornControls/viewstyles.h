#pragma once

#include "vorncontrols_global.h"

struct VornStyles;

// Chart and quote styles of the controls; they read the shell's style record.
class VORNCONTROLS_EXPORT ViewStyles
{
public:
    static void initSyles(VornStyles *styles);
    static VornStyles *styles();
};
