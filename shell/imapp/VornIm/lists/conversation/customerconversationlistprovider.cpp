#include "lists/conversation/customerconversationlistprovider.h"

#include "datamgr/iminnerdatamgr.h"
#include "lists/conversation/conversationmodel.h"

#include <QWidget>

namespace Imx {

CustomerConversationListProvider::CustomerConversationListProvider(int mode, QObject *parent)
    : ConversationListProvider(parent)
    , m_mode(mode)
{
}

void CustomerConversationListProvider::setOwnerView(QWidget *view)
{
    m_ownerView = view;
}

QVector<UserItem> CustomerConversationListProvider::rowsOfMode(int mode)
{
    QVector<UserItem> rows;
    if (mode != 0 && mode != 1)
        return rows;
    for (const UserItem &row : ImInnerDataMgr::instance()->getConversationVec())
        if (row.valid == mode)
            rows.append(row);
    return rows;
}

bool CustomerConversationListProvider::contactMatches(quint64 uid, int mode)
{
    const QMap<quint64, InnerCustomer> &contacts = ImInnerDataMgr::instance()->getMailListMap();
    const auto contact = contacts.constFind(uid);
    if (contact == contacts.constEnd() || (mode != 0 && mode != 1))
        return false;
    return contact->customer.valid == quint32(mode);
}

void CustomerConversationListProvider::saveToCache(int mode)
{
    QVector<UserItem> rows = rowsOfMode(1 - mode);
    rows += m_rows;
    ImInnerDataMgr::instance()->setConversationVec(rows);
}

void CustomerConversationListProvider::refresh()
{
    m_first = 0;
    m_count = 0;
    m_rows = rowsOfMode(m_mode);
    decorateAndSort(m_rows);
    if (m_ownerView)
        m_ownerView->setFixedHeight(kRowHeight * m_rows.size());
    if (m_model)
        m_model->setConversations(m_rows);
}

void CustomerConversationListProvider::deactivate()
{
    m_first = 0;
    m_count = 0;
    saveToCache(m_mode);
    cancelRequests();
}

void CustomerConversationListProvider::openConversation(quint64 uid, bool updateModel)
{
    if (m_rows.isEmpty())
        m_rows = rowsOfMode(m_mode);
    const QMap<quint64, InnerCustomer> &contacts = ImInnerDataMgr::instance()->getMailListMap();
    const auto contact = contacts.constFind(uid);
    if (contact == contacts.constEnd())
        return;
    UserItem item = freshRow(uid);
    item.role = 0;
    item.valid = qint32(contact->customer.valid);
    item = putRow(item);
    saveToCache(m_mode);
    if (updateModel && m_model)
        m_model->updateConversation(item);
}

} // namespace Imx
