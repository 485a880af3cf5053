#include "lists/conversation/conversationlistprovider.h"

#include "datamgr/iminnerdatamgr.h"
#include "helpers/failurebox.h"
#include "helpers/imclock.h"
#include "helpers/imhelpers.h"
#include "immsgmanager/immsgmanager.h"
#include "lists/conversation/conversationmodel.h"
#include "lists/conversation/conversationpreview.h"
#include "resource/resourcehelper.h"
#include "vorncfg.h"

#include <QPointer>

#include <algorithm>

namespace Imx {

namespace {

constexpr qint64 kNewest = 0x7FFFFFFFFFFFFFFFLL;
constexpr quint32 kDiagnosisRole = 1;
constexpr int kAdviserSide = 4;
const char kFailurePrefix[] = "会话列表拉取最后一条消息失败：";

void showFailure(int code, const std::string &message)
{
    FailureBox::show(nullptr, QStringLiteral("系统提示"),
                     QString::fromUtf8(kFailurePrefix) + getRetCodeText(code, QString::fromStdString(message)));
}

} // namespace

ConversationListProvider::ConversationListProvider(QObject *parent)
    : BaseDataprovider(parent)
{
}

ConversationListProvider::~ConversationListProvider()
{
    cancelRequests();
}

void ConversationListProvider::setModel(ConversationModel *model)
{
    m_model = model;
}

void ConversationListProvider::decorateAndSort(QVector<UserItem> &rows) const
{
    ImInnerDataMgr *cache = ImInnerDataMgr::instance();
    const QMap<quint64, InnerCustomer> &contacts = cache->getMailListMap();
    for (UserItem &row : rows) {
        row.headIcon = cache->getUserHeadIcon(qint64(row.uid), row.role);
        if (row.role != kDiagnosisRole)
            row.displayName = contactDisplayName(contacts.value(row.uid));
    }
    std::stable_sort(rows.begin(), rows.end(), conversationOrderLess);
}

QString ConversationListProvider::contactDisplayName(const InnerCustomer &contact)
{
    const UserBaseInfo &info = contact.customer.userinfo;
    const bool adviser = Vorncfg::getInstance()->getImType() == kAdviserSide;
    QString name = QString::fromStdString(adviser ? info.name : info.nickname);
    if (name.isEmpty())
        name = QString::fromStdString(info.nickname);
    return name;
}

void ConversationListProvider::refresh()
{
    m_first = 0;
    m_count = 0;
    m_rows = ImInnerDataMgr::instance()->getConversationVec();
    decorateAndSort(m_rows);
    if (m_model)
        m_model->setConversations(m_rows);
}

QVector<int> ConversationListProvider::visibleRows() const
{
    QVector<int> rows;
    const int last = std::min(m_rows.size() - 1, m_first + m_count - 1);
    for (int i = std::max(0, m_first); i <= last; ++i)
        rows.append(i);
    return rows;
}

void ConversationListProvider::setVisibleRange(int first, int count)
{
    m_first = first;
    m_count = count;
    requestLastMessages();
    requestHeadImages();
}

void ConversationListProvider::requestLastMessages()
{
    IMMsgManager *manager = IMMsgManager::instance();
    if (m_msgReqId != kIdle)
        manager->cancleReq(m_msgReqId);
    m_msgReqId = kIdle;

    GetMsgRequest request;
    bool diagnosisShown = false;
    for (int i : visibleRows()) {
        const UserItem &row = m_rows.at(i);
        if (row.role == kDiagnosisRole) {
            diagnosisShown = true;
            continue;
        }
        GetMsgRequestData entry;
        entry.requid = row.uid;
        entry.start = kNewest;
        entry.end = 0;
        entry.count = 1;
        request.requests.append(entry);
    }
    QPointer<ConversationListProvider> self(this);
    m_msgReqId = manager->sendGetMsgRequest(request, [self](unsigned int id, const GetMsgResponse &reply) {
        if (self)
            self->onGetMsgResponse(id, reply);
    });

    if (!diagnosisShown)
        return;
    if (m_zgReqId != kIdle)
        manager->cancleReq(m_zgReqId);
    m_zgReqId = kIdle;
    GetZG4CustomerRequest zg;
    zg.start = kNewest;
    zg.end = 0;
    m_zgReqId = manager->sendGetZG4CustomerRequest(zg, [self](unsigned int id, const GetZG4CustomerResponse &reply) {
        if (self)
            self->onZG4CustomerResponse(id, reply);
    });
}

void ConversationListProvider::onGetMsgResponse(unsigned int id, const GetMsgResponse &reply)
{
    if (id != m_msgReqId)
        return;
    m_msgReqId = kIdle;
    if (reply.err_code != 0) {
        showFailure(reply.err_code, reply.err_msg);
        return;
    }
    QMap<quint64, MsgData> last;
    for (const MsgResponseData &entry : reply.msgdata)
        last.insert(entry.requid, entry.detail_data.isEmpty() ? MsgData() : entry.detail_data.first());

    ImInnerDataMgr *cache = ImInnerDataMgr::instance();
    const quint64 self = cache->getSelfInfo().userinfo.uid;
    const QMap<quint64, int> unread = cache->getnormalMsgUnReadedMap();
    QVector<UserItem> collected;
    for (int i : visibleRows()) {
        UserItem &row = m_rows[i];
        const auto found = last.constFind(row.uid);
        if (found == last.constEnd() || row.role == kDiagnosisRole)
            continue;
        row.unreadCount = unread.value(row.uid, 0);
        row.headIcon = cache->getUserHeadIcon(qint64(row.uid), row.role);
        row.msgTime = found->msgtime;
        row.msgDirection = found->fromuid == self ? 0 : 1;
        if (found->svr_msg_type == 0 || found->svr_msg_type == imnotset::kInt) {
            row.lastMsg = lastMessagePreview(*found, row.uid, row.msgDirection == 0, row.lastMsg);
            collected.append(row);
        }
    }
    if (m_model)
        m_model->updateConversations(collected, false);
}

void ConversationListProvider::onZG4CustomerResponse(unsigned int id, const GetZG4CustomerResponse &reply)
{
    if (id != m_zgReqId)
        return;
    m_zgReqId = kIdle;
    if (reply.err_code != 0) {
        showFailure(reply.err_code, reply.err_msg);
        return;
    }
    if (reply.zg_msg.isEmpty())
        return;
    const MsgData &message = reply.zg_msg.first();
    ImInnerDataMgr *cache = ImInnerDataMgr::instance();
    const QMap<quint64, int> unread = cache->getDagnosticUnReadedMap();
    const quint64 self = cache->getSelfInfo().userinfo.uid;
    for (int i : visibleRows()) {
        UserItem &row = m_rows[i];
        if (row.role != kDiagnosisRole)
            continue;
        row.unreadCount = unread.value(row.uid, 0);
        row.msgDirection = message.fromuid == self ? 0 : 1;
        row.msgTime = message.msgtime;
        row.headIcon = cache->getUserHeadIcon(qint64(row.uid), row.role);
        if (message.svr_msg_type == 1)
            row.lastMsg = lastMessagePreview(message, row.uid, row.msgDirection == 0, row.lastMsg);
        if (m_model)
            m_model->updateConversations({row}, false);
        return;
    }
}

void ConversationListProvider::requestHeadImages()
{
    ImInnerDataMgr *cache = ImInnerDataMgr::instance();
    if (m_headReqId != kIdle)
        cache->cancle(m_headReqId);
    m_headReqId = kIdle;
    const QMap<quint64, InnerCustomer> &contacts = cache->getMailListMap();
    QVector<QString> urls;
    for (int i : visibleRows())
        urls.append(QString::fromStdString(contacts.value(m_rows.at(i).uid).customer.userinfo.url));
    if (urls.isEmpty())
        return;
    QPointer<ConversationListProvider> self(this);
    m_headReqId = cache->getResourceHelper()->downLoadFile(urls, [self](unsigned int id) {
        if (self)
            self->onHeadImagesReady(id);
    });
}

void ConversationListProvider::onHeadImagesReady(unsigned int id)
{
    if (id != m_headReqId)
        return;
    m_headReqId = kIdle;
    ImInnerDataMgr *cache = ImInnerDataMgr::instance();
    QVector<UserItem> shown;
    for (int i : visibleRows()) {
        UserItem &row = m_rows[i];
        row.headIcon = cache->getUserHeadIcon(qint64(row.uid), row.role);
        shown.append(row);
    }
    if (m_model)
        m_model->updateConversations(shown, false);
}

void ConversationListProvider::cancelRequests()
{
    IMMsgManager *manager = IMMsgManager::instance();
    if (m_headReqId != kIdle)
        ImInnerDataMgr::instance()->cancle(m_headReqId);
    if (m_msgReqId != kIdle)
        manager->cancleReq(m_msgReqId);
    if (m_zgReqId != kIdle)
        manager->cancleReq(m_zgReqId);
    m_headReqId = m_msgReqId = m_zgReqId = kIdle;
}

void ConversationListProvider::deactivate()
{
    m_first = 0;
    m_count = 0;
    ImInnerDataMgr::instance()->setConversationVec(m_rows);
    cancelRequests();
}

UserItem ConversationListProvider::freshRow(quint64 uid) const
{
    ImInnerDataMgr *cache = ImInnerDataMgr::instance();
    const InnerCustomer contact = cache->getMailListMap().value(uid);
    UserItem item;
    item.uid = uid;
    item.role = quint32(contact.role);
    item.headIcon = cache->getUserHeadIcon(qint64(uid), 0xFFFFFFFFu);
    item.displayName = contactDisplayName(contact);
    item.msgTime = quint32(ImClock::now());
    return item;
}

UserItem ConversationListProvider::putRow(UserItem item)
{
    // The diagnosis conversation with the same peer is another row: an
    // ordinary conversation never takes its place.
    auto same = std::find_if(m_rows.begin(), m_rows.end(), [&](const UserItem &row) {
        return row.uid == item.uid && (row.role == kDiagnosisRole) == (item.role == kDiagnosisRole);
    });
    if (same != m_rows.end()) {
        item.role = same->role;
        *same = item;
    } else {
        m_rows.append(item);
    }
    std::stable_sort(m_rows.begin(), m_rows.end(), conversationOrderLess);
    return item;
}

void ConversationListProvider::openConversation(quint64 uid, bool updateModel)
{
    if (m_rows.isEmpty())
        m_rows = ImInnerDataMgr::instance()->getConversationVec();
    const UserItem item = putRow(freshRow(uid));
    ImInnerDataMgr::instance()->setConversationVec(m_rows);
    if (updateModel && m_model)
        m_model->updateConversation(item);
}

void ConversationListProvider::setUnreadCount(quint64 uid, int count, int role)
{
    ImInnerDataMgr *cache = ImInnerDataMgr::instance();
    const QMap<quint64, int> diagnosis = cache->getDagnosticUnReadedMap();
    const QMap<quint64, int> ordinary = cache->getnormalMsgUnReadedMap();
    bool shown = false;
    const QVector<int> visible = visibleRows();
    for (int i = 0; i < m_rows.size(); ++i) {
        UserItem &row = m_rows[i];
        if (row.uid == uid)
            shown = shown || visible.contains(i);
        if (row.uid == uid && row.role == quint32(role)) {
            row.unreadCount = count;
        } else {
            row.unreadCount = (row.role == kDiagnosisRole ? diagnosis : ordinary).value(row.uid, 0);
        }
    }
    if (!shown || !m_model)
        return;
    QVector<UserItem> rows;
    for (int i : visible)
        rows.append(m_rows.at(i));
    m_model->updateConversations(rows, false);
}

} // namespace Imx
