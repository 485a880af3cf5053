#pragma once

// One contact and one conversation row as every chat list keeps them. Plain
// copyable values: stored by value in QVector and QMap and passed around
// freely between the cache, providers and models.

#include "vornim_global.h"
#include "immsgmanager/imrecords.h"

#include <QMetaType>
#include <QString>

#include <string>

namespace Imx {

struct InnerCustomer
{
    Customer customer;
    quint32 firstChatTime = 0xFFFFFFFFu;
    quint32 lastChatTime = 0xFFFFFFFFu;
    qint32 role = -1;
    std::string roleName;
    bool bOnline = false;
    bool bChecked = false;
};

// Registers InnerCustomer under the name list models read it by from a QVariant.
VORNIM_EXPORT int registerInnerCustomerMetaType();

} // namespace Imx

Q_DECLARE_METATYPE(Imx::InnerCustomer)
