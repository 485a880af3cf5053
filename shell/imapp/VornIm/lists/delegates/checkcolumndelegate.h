#pragma once

#include "lists/baseitemdelegate.h"

namespace Imx {

// Tick column of the contacts table: a press flips the row's tick.
class VORNIM_EXPORT CheckColumnDelegate : public BaseItemDelegate
{
    Q_OBJECT

public:
    explicit CheckColumnDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

protected:
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
};

} // namespace Imx
