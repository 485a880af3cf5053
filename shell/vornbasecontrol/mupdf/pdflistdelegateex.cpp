/*
 * Paints one row per page from what the model answers under three roles: a failure flag, checked
 * first, then the page image. Row height comes from the model's page size, so layout needs no
 * drawn image.
 */
#include "mupdf/pdflistdelegateex.h"

#include <QImage>
#include <QListView>
#include <QPainter>

namespace {

// These role numbers must match those in pdflistmodelex.cpp.
constexpr int kImageRole = Qt::UserRole;
constexpr int kPageSizeRole = Qt::UserRole + 1;
constexpr int kPageFailedRole = Qt::UserRole + 2;
constexpr auto kPageFailedText = "此页无法显示";

} // namespace

PdfListDelegateEx::PdfListDelegateEx(QListView *view)
    : QStyledItemDelegate(view)
    , m_view(view)
{
}

void PdfListDelegateEx::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    if (index.data(kPageFailedRole).toBool()) {
        painter->drawText(option.rect, Qt::AlignCenter, QString::fromUtf8(kPageFailedText));
        return;
    }
    QImage image = index.data(kImageRole).value<QImage>();
    QPoint point = option.rect.topLeft();
    // Only the width shrinks; the height stays. A narrower image is centred: 600 pixels in an 800
    // pixel row start 100 in.
    if (image.width() > option.rect.width())
        image = image.scaled(option.rect.width(), image.height(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    else
        point.rx() += (option.rect.width() - image.width()) / 2;
    painter->drawImage(point, image);
}

QSize PdfListDelegateEx::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const
{
    return QSize(m_view->viewport()->width(), index.data(kPageSizeRole).toSize().height());
}
