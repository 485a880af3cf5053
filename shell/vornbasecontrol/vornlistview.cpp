/*
 * Wraps a QListView together with a model and a delegate that both call back into this widget, so
 * a subclass supplies rows, sizes and drawing by overriding virtual functions. Construction builds
 * the parts, and initListView joins them in a separate step. After that, Qt's requests arrive here
 * through the model and the delegate, while changes to the rows are announced with dataAdded or
 * dataReset.
 */
#include "vornlistview.h"

#include "vornlistitemdelegate.h"
#include "vornlistmodel.h"

#include <QItemSelectionModel>
#include <QListView>
#include <QVBoxLayout>

VornListView::VornListView(QWidget *parent)
    : BaseWidget(parent, QString())
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_listView = new QListView(this);
    layout->addWidget(m_listView);
    m_model = new VornListModel(this);
    m_delegate = new VornListItemDelegate(this);
    m_selectionModel = new QItemSelectionModel(m_model, this);

    m_listView->setSpacing(0);
    m_listView->setViewMode(QListView::IconMode);
    m_listView->setMouseTracking(true);
    m_listView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_listView->setResizeMode(QListView::Adjust);
    m_listView->setWrapping(true);
    m_listView->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_listView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    // Connecting to the virtual function still reaches a subclass override, because the call is
    // dispatched at run time.
    connect(m_selectionModel, &QItemSelectionModel::currentChanged, this, &VornListView::onCurrentChanged);
    connect(m_listView, &QListView::doubleClicked, this, &VornListView::onDoubleClicked);
}

// Kept out of the constructor because setModel may ask for the row count, and rowCount is pure
// virtual until the subclass has been constructed. Call it once the subclass can answer.
void VornListView::initListView()
{
    m_listView->setItemDelegate(m_delegate);
    m_listView->setModel(m_model);
    // Has to follow setModel, which installs a fresh selection model and would replace this one,
    // cutting off onCurrentChanged.
    m_listView->setSelectionModel(m_selectionModel);
}

QListView *VornListView::getListView() const
{
    return m_listView;
}

void VornListView::setOrientation(Qt::Orientation orientation)
{
    // Horizontal means one unwrapped row, so vertical scrolling is turned off; the other branch
    // restores the constructor's settings.
    if (orientation == Qt::Horizontal) {
        m_listView->setWrapping(false);
        m_listView->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        m_listView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    } else {
        m_listView->setWrapping(true);
        m_listView->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        m_listView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    }
}

// Answers just the delegate's control roles and ignores the index. An override should pass roles
// it does not handle back here, or standard drawing and the handled flag are lost.
QVariant VornListView::data(const QModelIndex &, int role) const
{
    switch (role) {
    case PaintStandardBeforeRole:
        return true;
    case PaintStandardAfterRole:
        return false;
    case LastEventHandledRole:
        return m_lastEventHandled;
    default:
        return QVariant();
    }
}

void VornListView::editorEvent(QEvent *, QAbstractItemModel *, const QStyleOptionViewItem &, const QModelIndex &)
{
}

void VornListView::onCurrentChanged(const QModelIndex &, const QModelIndex &)
{
}

void VornListView::onDoubleClicked(const QModelIndex &)
{
}

void VornListView::dataAdded(int count)
{
    const int first = rowCount(QModelIndex());
    m_model->beginInsertRows(QModelIndex(), first, first + count - 1);
    m_model->endInsertRows();
}

// The reset brackets nothing, so the subclass changes its rows beforehand; the list then reads
// everything again and drops its selection.
void VornListView::dataReset()
{
    m_model->beginResetModel();
    m_model->endResetModel();
}

void VornListView::setLastEventHandled(bool handled)
{
    m_lastEventHandled = handled;
}
