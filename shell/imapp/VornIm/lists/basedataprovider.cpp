#include "lists/basedataprovider.h"

namespace Imx {

BaseDataprovider::BaseDataprovider(QObject *parent)
    : QObject(parent)
{
}

} // namespace Imx
