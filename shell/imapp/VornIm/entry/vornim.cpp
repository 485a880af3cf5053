/*
 * Defines the defaulted constructor and copy assignment of an empty class.
 */
#include "vornim.h"

namespace Imx {

VornIm::VornIm() = default;

VornIm &VornIm::operator=(const VornIm &) = default;

} // namespace Imx
