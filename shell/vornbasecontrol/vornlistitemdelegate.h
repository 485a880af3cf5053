/*
 * Connects Qt's item view to drawing, sizing and event code kept in the view widget, so a list is
 * customised by subclassing that widget.
 */
#pragma once

#include "vornbasecontrol_global.h"

#include <QStyledItemDelegate>

class VornListView;

class VORNBASECONTROL_EXPORT VornListItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    /* The view becomes the QObject parent and must not be null, since the overrides use it
       unchecked. */
    explicit VornListItemDelegate(VornListView *view);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

private:
    VornListView *m_view = nullptr;
};
