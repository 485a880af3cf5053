/*
 * Connects the label tree on screen with its model and its data provider. Loading and label
 * creation go to the provider, which later writes the replies into the model; clicks go to the
 * model, whose signals are relayed to the page. Expanding a group triggers the download of its
 * customers' head images.
 */
#include "tag/tagbuildtreeview.h"

#include "lists/delegates/checkboxdelegate.h"
#include "lists/delegates/tagtreedelegate.h"
#include "tag/tagbuildtreemodel.h"
#include "tag/tagdataprovider.h"

#include <QDebug>
#include <QHeaderView>
#include <QScrollBar>

namespace Imx {

TagBuildTreeView::TagBuildTreeView(QWidget *parent)
    : QTreeView(parent)
    , m_model(new TagBuildTreeModel(this))
    , m_provider(new TagDataProvider(this))
{
    // The provider delivers its results straight into the model, so it needs the model before the
    // first loadData.
    m_provider->setModel(m_model);
    setModel(m_model);
    header()->hide();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setFocusPolicy(Qt::NoFocus);
    // Ticks are kept in the model, so no selection is needed; clicked is still emitted.
    setSelectionMode(QAbstractItemView::NoSelection);
    setItemDelegateForColumn(0, new CheckBoxDelegate(this));
    setItemDelegateForColumn(1, new TagTreeDelegate(this));
    // Has to come after setModel: without a model the header has no sections to resize.
    setColumnWidth(0, 80);

    connect(m_model, &TagBuildTreeModel::signalClickUserIds, this, &TagBuildTreeView::signalClickUserIds);
    connect(m_model, &TagBuildTreeModel::signalClickAllItem, this, &TagBuildTreeView::signalClickAllItem);
    connect(this, &QAbstractItemView::clicked, this, &TagBuildTreeView::slotClicked);
    connect(this, &QTreeView::expanded, this, &TagBuildTreeView::onExpanded);
    connect(m_model, &QAbstractItemModel::modelReset, this, &TagBuildTreeView::slotModelReset);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &TagBuildTreeView::slotCurrentRangeChanged);
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, &TagBuildTreeView::slotCurrentRangeChanged);
}

void TagBuildTreeView::loadData()
{
    m_provider->reqTagList();
}

// The provider goes first, since it cancels the pending requests whose replies could refill the
// model.
void TagBuildTreeView::clearData()
{
    m_provider->clearData();
    m_model->clearData();
}

const QVector<LabelInfo> &TagBuildTreeView::getTagList() const
{
    return m_provider->getTagList();
}

// Sends the request, then unticks the whole tree. selectAll also emits signalClickUserIds with
// false, so receivers drop these customers at once, while the new group appears only after the
// server's replies.
void TagBuildTreeView::createTag(const QString &name, const QVector<quint64> &uids)
{
    m_provider->createTag(name, uids);
    m_model->selectAll(false);
}

void TagBuildTreeView::setUidChecked(quint64 uid, bool state)
{
    m_model->setUidChecked(uid, state);
}

void TagBuildTreeView::setUidsChecked(const QSet<quint64> &uids, bool state)
{
    m_model->setUidsChecked(uids, state);
}

// A click on the name column leaves the tick alone.
void TagBuildTreeView::slotClicked(QModelIndex index)
{
    if (index.column() == 0)
        m_model->clickItem(index);
}

void TagBuildTreeView::onExpanded(QModelIndex index)
{
    // An index with a valid parent is a customer; only groups have head images to fetch.
    if (!index.isValid() || index.parent().isValid())
        return;
    QVector<quint64> uids;
    // rowCount returns 0 for other columns, so the column 0 sibling is asked.
    const int rows = m_model->rowCount(index.sibling(index.row(), 0));
    // Valid because the model stores the TagTreeItem pointer in its indexes.
    TagTreeItem *group = static_cast<TagTreeItem *>(index.internalPointer());
    for (int r = 0; r < rows; ++r)
        uids << group->child(r)->data().uid;
    // The tag id goes along so that the finished download can find the group again, even if its
    // row has moved.
    m_provider->reqHeadFiles(uids, group->data().tagId);
}

void TagBuildTreeView::slotModelReset()
{
}

void TagBuildTreeView::slotCurrentRangeChanged()
{
    qDebug() << "TagBuildTreeView::start: " << verticalScrollBar()->value();
    qDebug() << "TagBuildTreeView::end: " << verticalScrollBar()->value();
}

} // namespace Imx
