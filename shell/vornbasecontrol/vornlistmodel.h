/*
 * Presents a view widget's rows to Qt as a flat list model without storing them.
 */
#pragma once

#include "vornbasecontrol_global.h"

#include <QAbstractListModel>

class VornListView;

class VORNBASECONTROL_EXPORT VornListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    explicit VornListModel(VornListView *view);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    /* The view announces changed rows through begin/end functions that are protected in Qt's model
       class. */
    friend class VornListView;

    VornListView *m_view = nullptr;
};
