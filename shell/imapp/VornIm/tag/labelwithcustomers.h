#pragma once

#include "records/innercustomer.h"

#include <QMap>
#include <QVector>

#include <string>

namespace Imx {

// One customer label with its customers. Id 0 is the pseudo label of the
// customers that carry no label, named "未标签客户".
struct LabelWithCustomers
{
    quint64 id = ~quint64(0);
    std::string name;
    unsigned int type = 0xFFFFFFFFu;
    QVector<InnerCustomer> customers;
    QMap<quint64, InnerCustomer> customerMap;
};

} // namespace Imx
