#pragma once

#include "lists/baseitemdelegate.h"

namespace Imx {

class ImBaseTabModel;

// Head-and-name column of the contacts table.
class VORNIM_EXPORT MailHeadItemDelegate : public BaseItemDelegate
{
    Q_OBJECT

public:
    explicit MailHeadItemDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

signals:
    void clickUserHead(qint64 uid);

protected:
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

private:
    // The table model behind the view's proxy (or the view's model itself) and
    // the index's row in it; null when the view shows some other model.
    static const ImBaseTabModel *sourceTable(const QModelIndex &index, int *row);
};

} // namespace Imx
