/*
 * A flat list model of contact records, whose head picture paths can be filled in after the rows
 * are shown.
 */
#pragma once

#include "searchitemdata.h"
#include "vornim_global.h"

#include <QAbstractListModel>
#include <QVariant>

class VORNIM_EXPORT IMSearchModel : public QAbstractListModel
{
    Q_OBJECT

public:
    explicit IMSearchModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    void setUserData(const QVariant &list);
    QList<SearchItemData> recentItem(int first, int count) const;
    /* first and count only bound the change signal; items are matched to all rows by uid. */
    void updateForItem(int first, int count, const QList<SearchItemData> &items);
    void refresh();
    void resetModel();

private:
    QList<SearchItemData> m_rows;
};
