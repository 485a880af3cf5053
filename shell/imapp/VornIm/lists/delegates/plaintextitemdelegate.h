#pragma once

#include "lists/baseitemdelegate.h"

namespace Imx {

// A table cell's value as text, in the delegate's font and alignment.
class VORNIM_EXPORT PlainTextItemDelegate : public BaseItemDelegate
{
    Q_OBJECT

public:
    explicit PlainTextItemDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

protected:
    void paintCellText(QPainter *painter, const QStyleOptionViewItem &option, const QString &text) const;
};

} // namespace Imx
