#pragma once

#include "vornim_global.h"

namespace Imx {

// The library's exported marker class; it holds nothing.
class VORNIM_EXPORT VornIm
{
public:
    VornIm();
    VornIm &operator=(const VornIm &other);
};

} // namespace Imx
