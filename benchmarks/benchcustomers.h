#pragma once

// Made-up customers and labels for the chat benchmarks.

#include "datamgr/iminnerdatamgr.h"
#include "records/innercustomer.h"
#include "tag/labelwithcustomers.h"

#include <QMap>
#include <QVector>

#include <string>

namespace bench {

// count customers named "customer<i>", uids from firstUid on, made the
// program's contact list.
inline QVector<Imx::InnerCustomer> contactList(int count, quint64 firstUid)
{
    QVector<Imx::InnerCustomer> contacts;
    QMap<quint64, Imx::InnerCustomer> map;
    for (int i = 0; i < count; ++i) {
        Imx::InnerCustomer c;
        c.customer.userinfo.uid = firstUid + quint64(i);
        c.customer.userinfo.name = "customer" + std::to_string(i);
        contacts << c;
        map.insert(c.customer.userinfo.uid, c);
    }
    Imx::ImInnerDataMgr::instance()->setMailList(contacts, map);
    return contacts;
}

// labels labels over the customers: label 0 holds the first half, the others
// share the rest.
inline QVector<Imx::LabelWithCustomers> labelsOver(const QVector<Imx::InnerCustomer> &contacts, int labels)
{
    QVector<Imx::LabelWithCustomers> groups(labels);
    for (int j = 0; j < labels; ++j) {
        groups[j].id = quint64(j + 1);
        groups[j].name = "label" + std::to_string(j);
    }
    for (int i = 0; i < contacts.size(); ++i) {
        const int j = i < contacts.size() / 2 ? 0 : 1 + i % (labels - 1);
        groups[j].customers << contacts.at(i);
        groups[j].customerMap.insert(contacts.at(i).customer.userinfo.uid, contacts.at(i));
    }
    return groups;
}

} // namespace bench
