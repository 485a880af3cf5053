#pragma once

#include "vornim_global.h"

#include <QStyledItemDelegate>

namespace Imx {

// Label tree: label rows with their name, customer rows with head and name.
class VORNIM_EXPORT TagTreeDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit TagTreeDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

signals:
    void expanded(const QModelIndex &index);

protected:
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
};

} // namespace Imx
