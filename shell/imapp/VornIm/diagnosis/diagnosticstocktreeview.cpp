#include "diagnosis/diagnosticstocktreeview.h"

#include "diagnosis/diagnosticstockmodel.h"
#include "diagnosis/diagnosticstockprovider.h"
#include "lists/delegates/diagnosticstocdelegate.h"
#include "records/itemroles.h"

#include <QItemSelectionModel>

namespace Imx {

namespace {
constexpr quint64 kNoUser = ~quint64(0);
}

DiagnosticstockTreeView::DiagnosticstockTreeView(QWidget *parent)
    : QTreeView(parent)
{
    // Its rows are drawn in light text: the skins keep this tree dark.
    setObjectName(QStringLiteral("imDiagnosisTree"));
    m_provider = new DiagnosticstockProvider(this);
    setFocusPolicy(Qt::NoFocus);
    m_delegate = new DiagnosticstocDelegate(this);
    m_delegate->setTreeView(this);
    m_model = new DiagnosticstockModel(this);
    m_provider->setModel(m_model);

    setHeaderHidden(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setModel(m_model);
    m_selection = new QItemSelectionModel(m_model, this);
    setSelectionModel(m_selection);
    setExpandsOnDoubleClick(false);
    setItemDelegate(m_delegate);
    setRootIsDecorated(false);

    connect(m_model, &QAbstractItemModel::modelReset, this, &DiagnosticstockTreeView::slotModelReset);
    connect(this, &QAbstractItemView::clicked, this, &DiagnosticstockTreeView::itemClicked);
    connect(m_delegate, &DiagnosticstocDelegate::expanded, this, &DiagnosticstockTreeView::onExpandedFromDegetel);
}

bool DiagnosticstockTreeView::isCustomerRow(const QModelIndex &index) const
{
    return index.isValid() && m_model->itemOf(index)->dataRef().isCustomer;
}

void DiagnosticstockTreeView::setType(int tab)
{
    m_currentUid = kNoUser;
    m_tab = tab;
    m_provider->setType(tab);
}

void DiagnosticstockTreeView::loadData()
{
    m_provider->loadData();
}

void DiagnosticstockTreeView::clearData()
{
    m_currentUid = kNoUser;
    m_provider->clearData();
}

void DiagnosticstockTreeView::msgNoticeCallBack(const MsgNotice &notice)
{
    m_provider->msgNoticeCallBack(notice);
}

void DiagnosticstockTreeView::removeUser(quint64 uid)
{
    if (uid == m_currentUid)
        m_currentUid = kNoUser;
    m_provider->removeUser(uid);
}

void DiagnosticstockTreeView::setMsgRead(qint64 msgId, quint64 uid)
{
    m_provider->setMsgRead(msgId, uid);
}

void DiagnosticstockTreeView::choose(const QModelIndex &customer)
{
    m_selection->select(customer, QItemSelectionModel::Select | QItemSelectionModel::Current);
    setCurrentIndex(customer);
    m_currentUid = customer.data(UidRole).toULongLong();
    loadGroupData(customer.parent());
    emit signalSwitchUserId(m_currentUid);
}

void DiagnosticstockTreeView::selectUser(quint64 uid)
{
    for (int g = 0; g < m_model->rowCount(); ++g) {
        const QModelIndex group = m_model->index(g, 0);
        for (int c = 0; c < m_model->rowCount(group); ++c) {
            const QModelIndex customer = m_model->index(c, 0, group);
            if (customer.data(UidRole).toULongLong() != uid)
                continue;
            if (uid != m_currentUid)
                choose(customer);
            return;
        }
    }
}

void DiagnosticstockTreeView::loadGroupData(const QModelIndex &group)
{
    if (!group.isValid() || isCustomerRow(group))
        return;
    QVector<quint64> uids;
    for (int c = 0; c < m_model->rowCount(group); ++c)
        uids.append(m_model->index(c, 0, group).data(UidRole).toULongLong());
    m_provider->reqGroupData(uids, group.data(ProductIdRole).toUInt());
}

void DiagnosticstockTreeView::onExpandedFromDegetel(const QModelIndex &index)
{
    setExpanded(index, !isExpanded(index));
    if (isExpanded(index) && m_model->index(0, 0, index).isValid()) {
        loadGroupData(index);
        emit signalSwitchUserId(m_currentUid);
    }
}

void DiagnosticstockTreeView::slotReadMsg(quint64 uid)
{
    m_provider->setUnreadCount(uid, 0);
}

void DiagnosticstockTreeView::itemClicked(const QModelIndex &index)
{
    if (!isCustomerRow(index))
        return;
    m_currentUid = index.data(UidRole).toULongLong();
    emit signalSwitchUserId(m_currentUid);
}

void DiagnosticstockTreeView::slotModelReset()
{
    if (m_model->rowCount() == 0 || m_currentUid != kNoUser)
        return;
    const QModelIndex group = m_model->index(0, 0);
    const QModelIndex first = m_model->index(0, 0, group);
    if (first.isValid())
        choose(first);
}

} // namespace Imx
