/*
 * Read-only table model over a shared list of search sources, with static helpers for turning
 * table rows into source rows.
 */
#pragma once

#include "vornbasecontrol_global.h"

#include <QAbstractTableModel>
#include <QList>

class AbstractSearchSource;

class VORNBASECONTROL_EXPORT SearchResultTableItemModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    SearchResultTableItemModel(const QList<AbstractSearchSource *> *sources, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // Views drop their current index and selection on this, so the caller must restore them.
    void resetModel();

    // Maps a table row to its source and the row within that source.
    static bool locate(const QList<AbstractSearchSource *> &sources, int row, AbstractSearchSource *&source,
                       int &sourceRow);
    static int totalRows(const QList<AbstractSearchSource *> &sources);

private:
    // Borrowed; the list must outlive the model.
    const QList<AbstractSearchSource *> *m_sources = nullptr;
};
