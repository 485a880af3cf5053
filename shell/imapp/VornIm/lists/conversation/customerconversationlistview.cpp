#include "lists/conversation/customerconversationlistview.h"

#include "datamgr/iminnerdatamgr.h"
#include "lists/conversation/conversationmodel.h"
#include "lists/conversation/customerconversationlistprovider.h"

#include <QItemSelectionModel>

namespace Imx {

namespace {
constexpr quint64 kNoUser = ~quint64(0);
}

CustomerConversationListView::CustomerConversationListView(int mode, QWidget *parent, const QString &path)
    : ConversationListView(parent, path, new CustomerConversationListProvider(mode))
    , m_mode(mode)
{
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    customerProvider()->setOwnerView(this);
}

CustomerConversationListProvider *CustomerConversationListView::customerProvider() const
{
    return static_cast<CustomerConversationListProvider *>(m_provider);
}

int CustomerConversationListView::conversationCount() const
{
    return CustomerConversationListProvider::rowsOfMode(m_mode).size();
}

void CustomerConversationListView::msgNoticeCallBack(const MsgNotice &notice)
{
    if (CustomerConversationListProvider::contactMatches(notice.fromuid, m_mode))
        ConversationListView::msgNoticeCallBack(notice);
}

void CustomerConversationListView::sendMsgSuccess(quint64 uid, int role)
{
    if (CustomerConversationListProvider::contactMatches(uid, m_mode))
        ConversationListView::sendMsgSuccess(uid, role);
}

void CustomerConversationListView::slotReadMsg(quint64 uid, int role)
{
    if (CustomerConversationListProvider::contactMatches(uid, m_mode))
        ConversationListView::slotReadMsg(uid, role);
}

// A reopened window starts on the newest conversation, unless it was only
// put away with its link and the conversation it had open is still listed.
void CustomerConversationListView::afterActive()
{
    if (m_keepOpen && !CustomerConversationListProvider::contactMatches(m_currentUid, m_mode))
        m_currentUid = kNoUser;
    m_keepOpen = false;
    ConversationListView::afterActive();
}

void CustomerConversationListView::afterDeactive()
{
    m_provider->deactivate();
    hideUserCard();
    if (m_keepOpen && m_currentUid != kNoUser)
        return;
    m_keepOpen = false;
    m_currentUid = kNoUser;
    m_selectionCleared = false;
}

void CustomerConversationListView::changeUserId(quint64 uid)
{
    const QMap<quint64, InnerCustomer> &contacts = ImInnerDataMgr::instance()->getMailListMap();
    if (!contacts.contains(uid)) {
        if (uid != kNoUser)
            return;
        m_currentUid = kNoUser;
        m_selectionCleared = true;
        m_selection->clearCurrentIndex();
        m_selection->clearSelection();
        setCurrentIndex(QModelIndex());
        return;
    }
    m_selectionCleared = false;
    if (!CustomerConversationListProvider::contactMatches(uid, m_mode))
        return;
    m_currentUid = uid;
    m_model->setCurrentUser(uid, m_currentRole);
    // As on the adviser side, the opened row joins the model at once.
    m_provider->openConversation(uid, true);
    hideUserCard();
}

void CustomerConversationListView::itemClicked(const QModelIndex &index)
{
    const quint64 before = m_currentUid;
    const int beforeRole = m_currentRole;
    ConversationListView::itemClicked(index);
    if (m_currentUid != before || m_currentRole != beforeRole)
        m_selectionCleared = false;
}

void CustomerConversationListView::slotModelReset()
{
    if (m_model->rowCount() == 0)
        return;
    if (!m_selectionCleared) {
        followCurrent();
        return;
    }
    if (m_activated) {
        passVisibleRange();
        m_activated = false;
    }
}

} // namespace Imx
