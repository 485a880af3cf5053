/*
 * Keeps one process-wide pair of callbacks that starts with do-nothing defaults and is replaced
 * field by field.
 */
#include "userinfopart/customercarddirectory.h"

namespace {

CustomerCardDirectory &stored()
{
    static CustomerCardDirectory directory{
        [](quint64) { return QString(); },
        [](const Imx::InnerCustomer &) {},
    };
    return directory;
}

} // namespace

// An empty function leaves the current one in place, so neither callback ever becomes empty
// through this call.
void setCustomerCardDirectory(const CustomerCardDirectory &directory)
{
    if (directory.headIcon)
        stored().headIcon = directory.headIcon;
    if (directory.storeCustomer)
        stored().storeCustomer = directory.storeCustomer;
}

const CustomerCardDirectory &customerCardDirectory()
{
    return stored();
}
