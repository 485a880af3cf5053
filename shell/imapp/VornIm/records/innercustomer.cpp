#include "records/innercustomer.h"

namespace Imx {

int registerInnerCustomerMetaType()
{
    static const int id = qRegisterMetaType<Imx::InnerCustomer>("InnerCustomer");
    return id;
}

namespace {
// Registered as soon as the library is loaded, so a QVariant made anywhere
// already carries the type by its name.
const int kInnerCustomerTypeId = registerInnerCustomerMetaType();
}

} // namespace Imx
