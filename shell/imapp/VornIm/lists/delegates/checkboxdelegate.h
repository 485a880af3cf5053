#pragma once

#include "vornim_global.h"

#include <QStyledItemDelegate>

namespace Imx {

// Tick box of a label-building tree row.
class VORNIM_EXPORT CheckBoxDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit CheckBoxDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

} // namespace Imx
