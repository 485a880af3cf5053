#pragma once

#include "vornbasecontrol_global.h"

#include <QStyledItemDelegate>

class QListView;

// Draws a page image centred in its row, or squeezed to the row's width when
// the page is wider than the view; a page that could not be drawn shows a
// line saying so.
class VORNBASECONTROL_EXPORT PdfListDelegateEx : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit PdfListDelegateEx(QListView *view);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    QListView *m_view;
};
