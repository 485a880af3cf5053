#pragma once

#include "lists/baseitemdelegate.h"

#include <functional>

namespace Imx {

// Paints one conversation row: disc head, name, preview, unread badge, time.
class VORNIM_EXPORT ConversationItemDelegate : public BaseItemDelegate
{
    Q_OBJECT

public:
    // Builds the name shown on the customer side from (uid, role code, name).
    using DisplayNameFunction = std::function<QString(quint64, unsigned int, const QString &)>;

    explicit ConversationItemDelegate(QObject *parent = nullptr);

    // The customer side shows staff with their role text; the chat cache
    // provides that rule. Without one the name is shown as it is.
    static void setDisplayNameFunction(DisplayNameFunction function);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

signals:
    void clickUserHead(qint64 uid);

protected:
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
};

} // namespace Imx
