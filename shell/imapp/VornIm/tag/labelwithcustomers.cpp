/*
 * Joins label entries, label details and contacts into groups. One pass over the entries strikes
 * each listed uid from a copy of the contacts, and whatever remains forms the group with id 0.
 */
#include "tag/labelwithcustomers.h"

namespace Imx {

QVector<LabelWithCustomers> groupContactsByLabel(const QVector<LabelWithUid> &entries,
                                                 const QMap<quint64, LabelInfo> &labels,
                                                 const QMap<quint64, InnerCustomer> &contacts)
{
    QVector<LabelWithCustomers> groups;
    QMap<quint64, InnerCustomer> rest = contacts;
    for (const LabelWithUid &entry : entries) {
        LabelWithCustomers group;
        const LabelInfo info = labels.value(entry.lable_id);
        group.id = info.lable_id;
        group.name = info.lable_info;
        group.type = info.lable_type;
        for (quint64 uid : entry.uids) {
            // A uid may stand under several labels. With contacts 1, 2, 3 and entries A{1,2},
            // B{2,9}, the result is 0{3}, A{1,2}, B{2}.
            rest.remove(uid);
            const auto it = contacts.constFind(uid);
            if (it == contacts.constEnd())
                continue;
            group.customers << *it;
            group.customerMap.insert(uid, *it);
        }
        if (!group.customers.isEmpty())
            groups << group;
    }
    if (!rest.isEmpty()) {
        LabelWithCustomers none;
        none.id = 0;
        none.name = "未标签客户";
        // QMap yields its values by ascending uid.
        none.customers = rest.values().toVector();
        none.customerMap = rest;
        groups.prepend(none);
    }
    return groups;
}

} // namespace Imx
