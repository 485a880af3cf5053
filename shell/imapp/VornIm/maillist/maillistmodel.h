#pragma once

#include "lists/imbasetabmodel.h"
#include "records/innercustomer.h"
#include "vornim_global.h"

#include <QMap>
#include <QSet>
#include <QVector>

namespace Imx {

// One row per contact for the contact tables. Cells are answered through
// CellValueRole only; check marks live in the rows and their combined state
// is reported to the check-all header.
class VORNIM_EXPORT MailListModel : public ImBaseTabModel
{
    Q_OBJECT

public:
    explicit MailListModel(QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role) const override;
    QVariant value(int row, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;

    void setMailListVec(const QVector<InnerCustomer> &rows);
    QVector<InnerCustomer> mailListVec() const { return m_rows; }
    void clear();
    void removeByUid(quint64 uid);
    void removeChecked(const QVector<InnerCustomer> &records);
    // Removes the rows of these customers under one reset, in one pass.
    void removeUids(const QSet<quint64> &uids);
    int rowOfUid(quint64 uid) const;
    QMap<quint64, bool> getCheckedMap() const { return m_checkedMap; }

signals:
    void stateChanged(int nState);

public slots:
    void onStateChanged(int state);

private:
    void rebuildRowMap();
    void recount();
    void dropUid(quint64 uid);

    QVector<InnerCustomer> m_rows;
    QMap<quint64, InnerCustomer> m_rowMap;
    QMap<quint64, bool> m_checkedMap;
};

} // namespace Imx
