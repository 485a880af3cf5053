#pragma once

#include "records/innercustomer.h"
#include "vornim_global.h"

#include <QAbstractListModel>
#include <QMap>
#include <QVector>

namespace Imx {

// The chosen customers of a strip, at most one per uid. Every change is one
// model reset; after a removal the rows are in ascending uid order.
class VORNIM_EXPORT CustomHeadModel : public QAbstractListModel
{
    Q_OBJECT

public:
    explicit CustomHeadModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    void addItems(const QVector<InnerCustomer> &customers);
    void removeItems(const QVector<InnerCustomer> &customers);
    void removeUid(quint64 uid);
    void clearItems();
    const QVector<quint64> &uids() const { return m_uids; }
    QVector<QString> headUrls(int first, int count) const;
    void updateRange(int first, int count);

private:
    struct Entry
    {
        int row = -1;
        InnerCustomer customer;
    };
    void rebuild();

    QVector<InnerCustomer> m_customers;
    QVector<quint64> m_uids;
    QVector<QString> m_headUrls;
    QMap<quint64, Entry> m_index;
};

} // namespace Imx
