/*
 * Draws one contact row of the drop-down: a round head picture, a caption and a dividing line.
 * paint lets the style draw the row's background and selection first, then reads the record from
 * the display role and draws on top. A picture that is not ready leaves its circle empty and a
 * repaint is requested. IMSearchModel uses displayText as well, for the text form of a record.
 */
#include "imsearchdelegate.h"

#include "searchitemdata.h"
#include "vornimagesmgr.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <algorithm>
#include <QPainterPath>
#include <QPixmap>

namespace {
constexpr int kHeadSize = 42;
constexpr int kLeftInset = 12;
constexpr int kRightInset = 15;
// 42 + 10 = 52 px from the content's left edge, which leaves 10 px between picture and text.
constexpr int kTextOffset = kHeadSize + 10;
constexpr int kMaxCaptionLength = 15;
} // namespace

IMSearchDelegate::IMSearchDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

QString IMSearchDelegate::displayText(const QString &name, const QString &nickname)
{
    if (name.isEmpty())
        return nickname;
    // A name of 4 characters, 3 spaces and a nickname of 8 make 15 and are shown together; a
    // nickname of 9 makes 16 and leaves the name alone.
    const QString both = name + QStringLiteral("   ") + nickname;
    return both.size() > kMaxCaptionLength ? name : both;
}

void IMSearchDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem plain(option);
    initStyleOption(&plain, index);
    plain.text.clear(); // the row's value is a record, drawn below
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &plain, painter, widget);

    const SearchItemData item = index.data(Qt::DisplayRole).value<SearchItemData>();
    const QRect content = option.rect.adjusted(kLeftInset, 0, -kRightInset, 0);

    QPixmap head(kHeadSize, kHeadSize);
    head.fill(Qt::transparent);
    {
        // Lives only in this block: painting on head must have ended before head itself is drawn.
        QPainter p(&head);
        p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        QPainterPath circle;
        circle.addEllipse(0, 0, kHeadSize, kHeadSize);
        p.setClipPath(circle);
        const QPixmap image = VornImagesMgr::instance()->getPixmap(item.headPath);
        if (!image.isNull())
            p.drawPixmap(0, 0, image.scaled(kHeadSize, kHeadSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        else if (!item.headPath.isEmpty())
            VornImagesMgr::instance()->repaintWhenReady(widget); // the round stays empty until it comes
    }

    painter->save();
    // In a row of 66 px this leaves (66 - 42) / 2 = 12 px above and below.
    const int headTop = option.rect.top() + (option.rect.height() - kHeadSize) / 2;
    painter->drawPixmap(content.left(), headTop, head);

    const QRect textRect(content.left() + kTextOffset, option.rect.top(),
                         std::max(0, content.width() - kTextOffset), option.rect.height());
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, displayText(item.name, item.nickname));

    // Set after the caption, which keeps the view's pen; restore() then hands the painter back
    // unchanged.
    painter->setPen(QColor(QStringLiteral("#ededed")));
    painter->drawLine(content.left(), content.bottom(), content.right(), content.bottom());
    painter->restore();
}

QSize IMSearchDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // IMSearchView divides by the same height to count the rows in sight.
    return QSize(option.rect.width(), kRowHeight);
}
