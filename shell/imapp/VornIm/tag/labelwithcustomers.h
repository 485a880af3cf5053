#pragma once

#include "records/innercustomer.h"
#include "vornim_global.h"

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

// The contacts grouped by the labels of a by-label reply, in the reply's order.
// Uids no longer among the contacts are left out (they would otherwise go on
// as records with uid 0) and a label left empty is dropped; the contacts that
// carry no label come first under the pseudo label 0.
VORNIM_EXPORT QVector<LabelWithCustomers> groupContactsByLabel(const QVector<LabelWithUid> &entries,
                                                               const QMap<quint64, LabelInfo> &labels,
                                                               const QMap<quint64, InnerCustomer> &contacts);

} // namespace Imx
