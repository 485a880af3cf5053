#pragma once

#include "lists/baseitemdelegate.h"

namespace Imx {

// Paints one conversation row: disc head, name, preview, unread badge, time.
class VORNIM_EXPORT ConversationItemDelegate : public BaseItemDelegate
{
    Q_OBJECT

public:
    explicit ConversationItemDelegate(QObject *parent = nullptr);

    // The customer side names staff with their role text first ("客服-王").
    static QString conversationDisplayName(quint64 uid, unsigned int kind, const QString &name);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

signals:
    void clickUserHead(qint64 uid);

protected:
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
};

} // namespace Imx
