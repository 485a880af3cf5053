/*
 * Fills the contact table in stages, working on m_contacts, a private copy that is published whole
 * to the model. reqRangeData stores the visible window, then starts the head image download and
 * the chat time request; a successful time reply starts the online state request, whose reply
 * publishes the copy. Each request has an id field that holds kIdle when nothing is awaited, and a
 * reply with another id is dropped. Server replies are merged by uid, not by row. Tick marks are
 * read back from the model before publishing.
 */
#include "maillist/maillistprovider.h"

#include "helpers/failurebox.h"
#include "helpers/imhelpers.h"
#include "immsgmanager/immsgmanager.h"
#include "datamgr/iminnerdatamgr.h"
#include "maillist/maillistmodel.h"
#include "resource/resourcehelper.h"
#include "vornauthenopt.h"

#include <QDebug>
#include <QPointer>

#include <QSet>

#include <algorithm>

namespace Imx {

MailListProvider::MailListProvider(QObject *parent)
    : BaseDataprovider(parent)
{
}

MailListProvider::~MailListProvider()
{
    // Callbacks capture this provider: none may outlive it.
    IMMsgManager *manager = IMMsgManager::instance();
    manager->cancleReq(m_timeReqId);
    manager->cancleReq(m_loginReqId);
    ImInnerDataMgr::instance()->cancle(m_headReqId);
}

void MailListProvider::refreshModel()
{
    // First 0 and count 0 still select row 0 in windowEnd; the next reqRangeData sets the real
    // window. An empty copy leaves the model as it is.
    m_first = 0;
    m_count = 0;
    if (!m_contacts.isEmpty() && m_model)
        m_model->setMailListVec(m_contacts);
}

// With first 5, count 3 and 20 contacts the result is 9, so callers loop over rows 5 to 8; with 7
// contacts it is 7. The sum is taken in qint64 so that large arguments cannot overflow int.
int MailListProvider::windowEnd() const
{
    // first .. first + count, both included, stopping at the end.
    const qint64 end = qint64(m_first) + m_count + 1;
    return int(qMin<qint64>(end, m_contacts.size()));
}

QVector<quint64> MailListProvider::windowUids() const
{
    QVector<quint64> uids;
    for (int i = qMax(0, m_first); i < windowEnd(); ++i)
        uids << m_contacts.at(i).customer.userinfo.uid;
    return uids;
}

void MailListProvider::reqRangeData(int first, int count)
{
    if (m_contacts.isEmpty())
        return;
    m_first = first;
    m_count = count;
    reqHeadIcons();
    reqMsgTime();
}

void MailListProvider::reqHeadIcons()
{
    ImInnerDataMgr::instance()->cancle(m_headReqId);
    m_headReqId = kIdle;
    const QMap<quint64, InnerCustomer> map = ImInnerDataMgr::instance()->getMailListMap();
    QVector<QString> urls;
    for (quint64 uid : windowUids()) {
        const auto it = map.constFind(uid);
        urls << (it == map.constEnd() ? QString() : QString::fromStdString(it->customer.userinfo.url));
    }
    if (urls.isEmpty())
        return;
    QPointer<MailListProvider> self(this);
    m_headReqId = ImInnerDataMgr::instance()->getResourceHelper()->downLoadFile(urls, [self](unsigned int id) {
        // The null test covers a provider already destroyed; the id test drops a download that a
        // newer window has replaced.
        if (!self || id != self->m_headReqId)
            return;
        self->m_headReqId = kIdle;
        // The model gets its own rows back instead of m_contacts, which may already hold chat
        // times whose online state is still awaited.
        if (self->m_model)
            self->m_model->setMailListVec(self->m_model->mailListVec());
    });
}

void MailListProvider::reqMsgTime()
{
    IMMsgManager *manager = IMMsgManager::instance();
    manager->cancleReq(m_timeReqId);
    GetMsgTimeRequest request;
    request.suid = VornAuthenOpt::instance()->logUserInfo().userId;
    request.tuids = windowUids();
    m_timeReqId = kIdle;
    m_timeReqId = manager->sendGetMsgTimeRequest(
        request, [this](unsigned int id, const GetMstTimeResponse &reply) { onMsgTimeResponse(id, reply); });
}

void MailListProvider::onMsgTimeResponse(unsigned int id, const GetMstTimeResponse &reply)
{
    if (id != m_timeReqId)
        return;
    m_timeReqId = kIdle;
    // A failure ends the chain here: the copy keeps its earlier times and the online state is not
    // requested.
    if (reply.err_code != 0) {
        FailureBox::show(nullptr, QStringLiteral("系统提示"),
                         QStringLiteral("读取首次和最近聊天时间失败：") + getRetCodeText(reply.err_code, QString::fromStdString(reply.err_msg)));
        return;
    }
    QMap<quint64, QPair<quint32, quint32>> times;
    for (const MsgTimeData &d : reply.msgtime_data)
        times.insert(d.tuid, qMakePair(d.first_msgtime, d.last_msgtime));
    const QMap<quint64, InnerCustomer> contacts = ImInnerDataMgr::instance()->getMailListMap();
    for (int i = qMax(0, m_first); i < windowEnd(); ++i) {
        const quint64 uid = m_contacts.at(i).customer.userinfo.uid;
        const auto t = times.constFind(uid);
        if (t == times.constEnd())
            continue;
        const auto c = contacts.constFind(uid);
        // The manager's record replaces the whole entry, so the times have to be written after it,
        // or they would be lost.
        if (c != contacts.constEnd())
            m_contacts[i] = *c;
        m_contacts[i].firstChatTime = t->first;
        m_contacts[i].lastChatTime = t->second;
    }
    reqLoginStatus();
}

void MailListProvider::reqLoginStatus()
{
    IMMsgManager *manager = IMMsgManager::instance();
    manager->cancleReq(m_loginReqId);
    GetUserLoginStatusRequest request;
    request.uids = windowUids();
    m_loginReqId = kIdle;
    m_loginReqId = manager->sendGetUserLoginStatusRequest(
        request, [this](unsigned int id, const GetUserLoginStatusResponse &reply) { onOnlineStatusResponse(id, reply); });
}

void MailListProvider::onOnlineStatusResponse(unsigned int id, const GetUserLoginStatusResponse &reply)
{
    qDebug() << Q_FUNC_INFO;
    if (id != m_loginReqId)
        return;
    m_loginReqId = kIdle;
    if (reply.err_code != 0) {
        FailureBox::show(nullptr, QStringLiteral("系统提示"), getRetCodeText(reply.err_code, QString::fromStdString(reply.err_msg)));
        return;
    }
    QMap<quint64, bool> online;
    for (const UserLoginState &s : reply.userLoginStates)
        online.insert(s.uid, s.pc_online);
    // The window may have moved since the request was sent. A row whose uid is not in the reply
    // keeps its earlier online state.
    for (int i = qMax(0, m_first); i < windowEnd(); ++i) {
        const auto o = online.constFind(m_contacts.at(i).customer.userinfo.uid);
        if (o != online.constEnd())
            m_contacts[i].bOnline = *o;
    }
    if (!m_model)
        return;
    const QMap<quint64, bool> checkedMap = m_model->getCheckedMap();
    qDebug() << "checkedMap.size() = " << checkedMap.size();
    if (!checkedMap.isEmpty()) {
        // This covers all rows, not just the window, because the whole copy is published. With a
        // map of 7 to true and 8 to false, customer 7 is ticked, while 8 and rows without an entry
        // are unticked.
        for (int i = 0; i < m_contacts.size(); ++i) {
            const auto c = checkedMap.constFind(m_contacts.at(i).customer.userinfo.uid);
            m_contacts[i].bChecked = c != checkedMap.constEnd() && *c;
            if (c != checkedMap.constEnd())
                qDebug() << QStringLiteral("m_mailListVec[%1].bChecked = ").arg(i) << *c;
        }
    }
    m_model->setMailListVec(m_contacts);
}

void MailListProvider::clear()
{
    m_first = 0;
    m_count = 0;
    ImInnerDataMgr::instance()->cancle(m_headReqId);
    IMMsgManager::instance()->cancleReq(m_timeReqId);
    m_headReqId = kIdle;
    m_timeReqId = kIdle;
    m_contacts.clear();
}

void MailListProvider::removeByUid(quint64 uid)
{
    for (int i = 0; i < m_contacts.size(); ++i) {
        if (m_contacts.at(i).customer.userinfo.uid == uid) {
            m_contacts.remove(i);
            return;
        }
    }
}

void MailListProvider::removeChecked(const QVector<InnerCustomer> &records)
{
    // Ticks are taken from the records passed in, as bChecked in m_contacts can lag behind the
    // model between publishes.
    QSet<quint64> uids;
    for (const InnerCustomer &r : records) {
        if (r.bChecked)
            uids.insert(r.customer.userinfo.uid);
    }
    removeUids(uids);
}

void MailListProvider::removeUids(const QSet<quint64> &uids)
{
    // Kept contacts move forward in their old order and the tail is cut once, so removing many
    // customers takes a single pass and does not disturb the row order.
    m_contacts.erase(std::remove_if(m_contacts.begin(), m_contacts.end(),
                                    [&uids](const InnerCustomer &c) { return uids.contains(c.customer.userinfo.uid); }),
                     m_contacts.end());
}

} // namespace Imx
