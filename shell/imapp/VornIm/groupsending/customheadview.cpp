/*
 * Shows the chosen customers as cards and fetches the head pictures of those on screen. A change
 * of the vertical scroll bar's value or range makes the view measure which rows are visible and
 * request their head files, dropping the request before it. When the current request answers, the
 * model resets and paint looks the heads up again. The delegate draws each card and watches the
 * mouse over its close button; a release there leaves the view as signalClick, and the owner
 * decides what to remove.
 */
#include "groupsending/customheadview.h"

#include "datamgr/iminnerdatamgr.h"
#include "groupsending/customheadmodel.h"
#include "lists/baseitemdelegate.h"
#include "resource/resourcehelper.h"
#include "vornimagesmgr.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>

namespace Imx {

CustomHeadDelegates::CustomHeadDelegates(CustomHeadView *view, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_view(view)
{
}

QSize CustomHeadDelegates::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return QSize(250, 60);
}

QRect CustomHeadDelegates::closeArea(const QRect &card)
{
    // QRect's right() and bottom() are the last pixels inside. For a 250 x 60 card at (0, 0) they
    // are 249 and 59, so the button covers x 180 to 189 and y 5 to 54. Drawing and hit testing
    // share this rect.
    return QRect(QPoint(card.right() - 69, card.top() + 5), QPoint(card.right() - 60, card.bottom() - 5));
}

void CustomHeadDelegates::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem plain(option);
    // The model answers Qt::UserRole only, so the base paint adds background and selection but no
    // text; clearing State_HasFocus leaves out the focus frame.
    plain.state &= ~QStyle::State_HasFocus;
    QStyledItemDelegate::paint(painter, plain, index);

    const InnerCustomer c = index.data(Qt::UserRole).value<InnerCustomer>();
    const std::string &raw = c.customer.userinfo.name.empty() ? c.customer.userinfo.nickname : c.customer.userinfo.name;
    const QString name = QString::fromUtf8(raw.data(), int(raw.size()));
    const QRect r = option.rect;
    QStyle *style = QApplication::style();

    const QString path = ImInnerDataMgr::instance()->getUserHeadIcon(qint64(c.customer.userinfo.uid), 0xFFFFFFFFu);
    const QPixmap head = VornImagesMgr::instance()->getPixmap(path);
    if (head.isNull() && !path.isEmpty())
        VornImagesMgr::instance()->repaintWhenReady(option.widget); // no disc until the head comes
    if (!head.isNull()) {
        // The head is stretched to a 50 x 50 square whatever its shape, so a radius of 25, half
        // the side, gives a full circle.
        const QPixmap disc =
            makeRoundPixmap(head.scaled(50, 50, Qt::IgnoreAspectRatio, Qt::SmoothTransformation), 25);
        style->drawItemPixmap(painter, QRect(QPoint(r.left() + 30, r.top() + 5), QPoint(r.left() + 90, r.bottom() - 5)),
                              Qt::AlignCenter, disc);
    }
    painter->save();
    painter->setPen(QColor(QStringLiteral("#000000")));
    style->drawItemText(painter, QRect(QPoint(r.left() + 90, r.top() + 5), QPoint(r.right() - 69, r.bottom() - 5)),
                        Qt::AlignCenter, option.palette, true, name, QPalette::NoRole);
    painter->restore();

    const QRect close = closeArea(r);
    const QPixmap button = VornImagesMgr::instance()->getPixmap(
        close.contains(m_lastPos) ? QStringLiteral(":/img/pages/close-user-hover.png")
                                  : QStringLiteral(":/img/pages/close-user.png"));
    if (!button.isNull())
        style->drawItemPixmap(painter, close, Qt::AlignRight | Qt::AlignVCenter, button);
}

bool CustomHeadDelegates::editorEvent(QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &option,
                                      const QModelIndex &index)
{
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonRelease
        && event->type() != QEvent::MouseMove && event->type() != QEvent::MouseButtonDblClick)
        return false;
    const QPoint pos = static_cast<QMouseEvent *>(event)->pos();
    const QRect close = closeArea(option.rect);
    bool handled;
    if (close.contains(pos)) {
        // The uid is read before the signal goes out, because a receiver may remove the card and
        // reset the model. index is stale after that, so nothing below touches it.
        if (event->type() == QEvent::MouseButtonRelease)
            emit click(index.data(Qt::UserRole).value<InnerCustomer>().customer.userinfo.uid);
        handled = true;
    } else {
        // Also true when the pointer has just left the button: the view repaints an item whose
        // editorEvent returns true, which brings the plain picture back.
        handled = close.contains(m_lastPos);
    }
    m_lastPos = pos;
    return handled;
}

CustomHeadView::CustomHeadView(QWidget *parent)
    : QListView(parent)
    , m_model(new CustomHeadModel(this))
{
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &CustomHeadView::slotCurrentRangeChanged);
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, &CustomHeadView::slotCurrentRangeChanged);
    auto *selection = new QItemSelectionModel(m_model, this);
    auto *delegate = new CustomHeadDelegates(this, this);
    connect(delegate, &CustomHeadDelegates::click, this, &CustomHeadView::signalClick);
    setSpacing(5);
    setViewMode(QListView::IconMode);
    setWrapping(true);
    setFlow(QListView::LeftToRight);
    setMovement(QListView::Static);
    setAttribute(Qt::WA_MouseTracking);
    setMouseTracking(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setResizeMode(QListView::Adjust);
    setItemDelegate(delegate);
    // setModel installs a selection model of its own, so the one made above goes in afterwards;
    // the view refuses a selection model that works on a different model.
    setModel(m_model);
    setSelectionModel(selection);
}

CustomHeadView::~CustomHeadView()
{
    cancelHeads();
}

void CustomHeadView::addItems(const QVector<InnerCustomer> &customers)
{
    m_model->addItems(customers);
}

void CustomHeadView::removeItems(const QVector<InnerCustomer> &customers)
{
    m_model->removeItems(customers);
}

void CustomHeadView::removeUid(quint64 uid)
{
    m_model->removeUid(uid);
}

void CustomHeadView::clearItems()
{
    m_model->clearItems();
}

const QVector<quint64> &CustomHeadView::getUids() const
{
    return m_model->uids();
}

void CustomHeadView::cancelHeads()
{
    // -1 means no open request. Forgetting the id also makes onHeadFilesLoaded ignore a reply
    // already on its way.
    if (m_headReqId != -1) {
        ImInnerDataMgr::instance()->cancle(unsigned(m_headReqId));
        m_headReqId = -1;
    }
}

void CustomHeadView::resetData()
{
    cancelHeads();
    m_first = 0;
    m_count = 0;
    m_model->clearItems();
}

void CustomHeadView::slotCurrentRangeChanged()
{
    const int total = m_model->rowCount();
    if (total == 0)
        return;
    // The scroll bar counts pixels in a wrapping icon view: the rows on
    // screen come from the view's geometry instead.
    const QRect area = viewport()->rect();
    int first = -1;
    int last = -1;
    for (int row = 0; row < total; ++row) {
        if (visualRect(m_model->index(row, 0)).intersects(area)) {
            if (first < 0)
                first = row;
            last = row;
        }
    }
    // No card meets the viewport, for instance while it has no size; row 0 is then taken alone,
    // with a count of 1.
    if (first < 0) {
        first = 0;
        last = 0;
    }
    m_first = first;
    m_count = last - first + 1;
    requestHeadFiles(m_model->headUrls(m_first, m_count));
}

void CustomHeadView::requestHeadFiles(const QVector<QString> &urls)
{
    cancelHeads();
    if (urls.isEmpty())
        return;
    // The reply may come after the view is gone; the QPointer is null by then and the reply is
    // dropped.
    QPointer<CustomHeadView> self(this);
    m_headReqId = int(ImInnerDataMgr::instance()->getResourceHelper()->downLoadFile(urls, [self](unsigned int id) {
        if (self)
            self->onHeadFilesLoaded(id);
    }));
}

void CustomHeadView::onHeadFilesLoaded(unsigned int id)
{
    // A reply to a replaced or cancelled request no longer matches and must not reset the model.
    if (m_headReqId == -1 || id != unsigned(m_headReqId))
        return;
    m_headReqId = -1;
    m_model->updateRange(m_first, m_count);
}

} // namespace Imx
