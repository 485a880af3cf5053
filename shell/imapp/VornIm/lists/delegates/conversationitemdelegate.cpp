#include "lists/delegates/conversationitemdelegate.h"

#include "datamgr/iminnerdatamgr.h"
#include "helpers/imhelpers.h"
#include "lists/delegates/paintparts.h"
#include "records/itemroles.h"
#include "vorncfg.h"

#include <QMouseEvent>
#include <QPainter>

namespace Imx {

namespace {

constexpr int kCustomerSide = 2;
constexpr int kMaxShownCount = 99;

constexpr unsigned int kDiagnosisKind = 1;
// The head, the name over the preview and the badge are laid out for it.
constexpr int kRowHeight = 65;

} // namespace

using namespace PaintParts;

ConversationItemDelegate::ConversationItemDelegate(QObject *parent)
    : BaseItemDelegate(parent)
{
}

QString ConversationItemDelegate::conversationDisplayName(quint64 uid, unsigned int kind, const QString &name)
{
    const QMap<quint64, InnerCustomer> &contacts = ImInnerDataMgr::instance()->getMailListMap();
    const auto contact = contacts.constFind(uid);
    if (contact == contacts.constEnd() || contact->roleName.empty() || kind == kDiagnosisKind)
        return name;
    const QString role = QString::fromStdString(contact->roleName);
    return name.isEmpty() ? role : role + QStringLiteral("-") + name;
}

// The row's layout needs its full height whatever the skin says; a row of
// one text line's height would paint its parts over the neighbours.
QSize ConversationItemDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    return QSize(QStyledItemDelegate::sizeHint(option, index).width(), kRowHeight);
}

void ConversationItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                     const QModelIndex &index) const
{
    QStyledItemDelegate::paint(painter, option, index);

    const QString headPath = index.data(HeadIconRole).toString();
    QString name = index.data(DisplayNameRole).toString();
    const quint64 uid = index.data(UidRole).toULongLong();
    const QString preview = index.data(LastMsgRole).toString();
    const uint time = index.data(MsgTimeRole).toUInt();
    const int unread = index.data(UnreadCountRole).toInt();
    if (Vorncfg::getInstance()->getImType() == kCustomerSide)
        name = conversationDisplayName(uid, index.data(RoleCodeRole).toUInt(), name);

    const QRect cell = option.rect;
    painter->save();
    drawHead(painter, option, headPath, true);

    if (!name.isEmpty()) {
        painter->setFont(pixelFont(QStringLiteral("Microsoft YaHei"), 14));
        painter->setPen(QColor(QStringLiteral("#ffffff")));
        const QRect rect(QPoint(cell.left() + 65, cell.top() + 5), QPoint(cell.right() - 40, cell.bottom() - 5));
        const QString shown = painter->fontMetrics().elidedText(name, Qt::ElideRight, rect.width());
        drawText(painter, option, rect, Qt::AlignLeft | Qt::AlignTop, shown);
    }

    if (!preview.isEmpty()) {
        const QRect rect(QPoint(cell.left() + 65, cell.bottom() - 23), QPoint(cell.right() - 20, cell.bottom() - 5));
        const QString shown = painter->fontMetrics().elidedText(preview, Qt::ElideRight, rect.width());
        painter->setFont(pixelFont(QStringLiteral("Microsoft YaHei"), 12));
        painter->setPen(QColor(QStringLiteral("#98A3AD")));
        drawText(painter, option, rect, Qt::AlignLeft | Qt::AlignTop, shown);
    }

    if (unread != 0) {
        drawBadgeDisc(painter, QPoint(cell.right() - 15, cell.bottom() - 10));
        painter->setFont(pixelFont(QStringLiteral("Microsoft YaHei"), 10));
        painter->setPen(QColor(QStringLiteral("#ffffff")));
        const QString count = unread > kMaxShownCount ? QStringLiteral("...") : QString::number(unread);
        const QRect rect(QPoint(cell.right() - 25, cell.bottom() - 20), QPoint(cell.right() - 5, cell.bottom() - 2));
        drawText(painter, option, rect, Qt::AlignCenter, count);
    }

    painter->setFont(pixelFont(QStringLiteral("Microsoft YaHei"), 12));
    painter->setPen(QColor(QStringLiteral("#6A7681")));
    const QRect timeRect(QPoint(cell.left() + 65, cell.top() + 5), QPoint(cell.right() - 10, cell.bottom() - 5));
    drawText(painter, option, timeRect, Qt::AlignRight | Qt::AlignTop, formatMsgTime(time));
    painter->restore();
}

bool ConversationItemDelegate::editorEvent(QEvent *event, QAbstractItemModel *model,
                                           const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (event->type() == QEvent::MouseButtonPress) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (headArea(option.rect).contains(mouse->pos()))
            emit clickUserHead(qint64(index.data(UidRole).toULongLong()));
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

} // namespace Imx
