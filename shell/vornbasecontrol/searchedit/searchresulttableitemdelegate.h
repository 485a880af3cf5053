/*
 * Item delegate that hands the painting of result cells on to the search sources.
 */
#pragma once

#include "vornbasecontrol_global.h"

#include <QList>
#include <QStyledItemDelegate>

class AbstractSearchSource;

class VORNBASECONTROL_EXPORT SearchResultTableItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    SearchResultTableItemDelegate(const QList<AbstractSearchSource *> *sources, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    /* Borrowed list, read at each paint; it must outlive the delegate. */
    const QList<AbstractSearchSource *> *m_sources = nullptr;
};
