#include "datamgr/iminnerdatamgr.h"

#include "helpers/failurebox.h"
#include "helpers/imclock.h"
#include "helpers/imhelpers.h"
#include "immsgmanager/immsghistory.h"
#include "immsgmanager/immsgmanager.h"
#include "resource/resourcehelper.h"
#include "vornauthenopt.h"
#include "vorncfg.h"

#include <QCoreApplication>
#include <QDebug>

#include <algorithm>
#include <iterator>
#include <limits>

namespace Imx {

namespace {

constexpr int kImTypeCustomer = 2;
constexpr int kImTypeAdviser = 4;
constexpr unsigned int kKindDiagnosis = 1;
constexpr unsigned int kKindAny = 0xFFFFFFFFu;

const char kBoxTitle[] = "系统提示";
const char kSelfInfoFailed[] = "获取登陆用户信息失败,请退出重新登陆";
const char kMailListFailed[] = "获取通讯录失败,请退出重新登陆";
const char kUnreadFailed[] = "获取普通消息未读失败：";
const char kReadedFailed[] = "获取自己发送的普通消息已读状态：";
const char kWelcome[] = "尊敬的用户，欢迎使用青语聊天系统！";

ImInnerDataMgr *s_instance = nullptr;

int imType()
{
    return Vorncfg::getInstance()->getImType();
}

QString qs(const std::string &text)
{
    return QString::fromStdString(text);
}

QString appIcon(const char *name)
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/cfg/icon/") + QLatin1String(name);
}

// Saturates instead of overflowing: the counts come from the server.
int sumOf(const QMap<quint64, int> &map)
{
    qint64 sum = 0;
    for (int value : map)
        sum += value;
    return int(qBound<qint64>(std::numeric_limits<int>::min(), sum, std::numeric_limits<int>::max()));
}

// The unread count of one reply entry. The field is optional on the wire and
// a missing one reads as 0 there; the record's not-set value (all ones) is
// not a count of any kind, least of all a negative one.
int unreadCountOf(const UnreadConversation &entry)
{
    if (entry.unread_count == imnotset::kUInt)
        return 0;
    return int(qMin<quint32>(entry.unread_count, quint32(ImInnerDataMgr::kMaxUnreadCount)));
}

// True when reqId answers the request still awaited in pending, which is
// then freed; a late answer to a cancelled or replaced request is ignored.
bool claimReply(unsigned int reqId, unsigned int &pending)
{
    if (reqId != pending)
        return false;
    pending = ImInnerDataMgr::kIdle;
    return true;
}

void showReplyFailure(const char *prefix, int code, const std::string &message)
{
    FailureBox::show(nullptr, QString::fromUtf8(kBoxTitle),
                     QString::fromUtf8(prefix) + getRetCodeText(code, qs(message)));
}

// Drops the counters of uids no longer in the contact list.
void keepContacts(QMap<quint64, int> &map, const QMap<quint64, InnerCustomer> &contacts)
{
    for (auto it = map.begin(); it != map.end();) {
        if (!contacts.contains(it.key()))
            it = map.erase(it);
        else
            ++it;
    }
}

// Sets one counter to n; an entry at 0 or below is removed. False when the
// uid had no entry.
bool setCounter(QMap<quint64, int> &map, quint64 uid, int n)
{
    const auto it = map.find(uid);
    if (it == map.end())
        return false;
    if (n <= 0)
        map.erase(it);
    else
        it.value() = n;
    return true;
}

} // namespace

ImInnerDataMgr *ImInnerDataMgr::instance()
{
    if (!s_instance) {
        s_instance = new ImInnerDataMgr(nullptr);
        qAddPostRoutine(&ImInnerDataMgr::destroyInstance);
    }
    return s_instance;
}

void ImInnerDataMgr::destroyInstance()
{
    delete s_instance;
    s_instance = nullptr;
}

ImInnerDataMgr::ImInnerDataMgr(QObject *parent)
    : QObject(parent)
    , m_resourceHelper(new ResourceHelper(nullptr))
{
    qRegisterMetaType<MsgNotice>("MsgNotice");
    qRegisterMetaType<MsgReadedNotice>("MsgReadedNotice");
    resetSelf();
}

ImInnerDataMgr::~ImInnerDataMgr()
{
    cancle();
    IMMsgManager::instance()->removeMsgNotify(m_noticeListener.get());
    IMMsgManager::instance()->removeMsgReadedNotify(m_readedListener.get());
    // At program exit no event loop runs a later deletion: delete it now.
    delete m_resourceHelper;
}

void ImInnerDataMgr::resetSelf()
{
    m_self = Staff();
    // Matches no real user until the own record arrives.
    m_self.userinfo.uid = kNoUser;
    m_self.valid = 0xFFFFFFFFu;
    m_self.role = 0xFFFFFFFFu;
}

void ImInnerDataMgr::cancle(unsigned int reqId)
{
    m_resourceHelper->canlce(reqId);
}

void ImInnerDataMgr::cancle()
{
    IMMsgManager *manager = IMMsgManager::instance();
    for (unsigned int *id : {&m_selfInfoReqId, &m_mailListReqId, &m_unreadReqId, &m_readedReqId}) {
        if (*id != kIdle)
            manager->cancleReq(*id);
        *id = kIdle;
    }
    if (m_headReqId != kIdle)
        m_resourceHelper->canlce(m_headReqId);
    m_headReqId = kIdle;
}

// ---- connection ----

void ImInnerDataMgr::netIoReady(bool ready)
{
    if (!ready) {
        uninit();
        clearAll();
        emit signalNetIoDown();
        return;
    }
    init();
    cancle();
    if (!m_mailListVec.isEmpty()) {
        refreshNormaMsgUnRead();
        if (imType() == kImTypeAdviser)
            refreshReadedStatusOfEmployee();
        return;
    }
    m_selfHeadRequested = false;
    if (imType() == kImTypeCustomer)
        refreshCustormerSelfInfo();
    else if (imType() == kImTypeAdviser)
        refreshEmployeeSelfInfo();
}

void ImInnerDataMgr::init()
{
    IMMsgManager *manager = IMMsgManager::instance();
    m_resourceHelper->init();
    // One listener of each kind: a second registration would count each
    // notice twice.
    manager->removeMsgNotify(m_noticeListener.get());
    m_noticeListener = std::make_unique<MsgNoticeCallbackWrap>();
    m_noticeListener->callback = [this](unsigned int id, const MsgNotice &n) { msgNoticeCallBack(id, n); };
    manager->addMsgNotify(m_noticeListener.get());

    manager->removeMsgReadedNotify(m_readedListener.get());
    m_readedListener.reset();
    if (imType() != kImTypeAdviser)
        return;
    if (m_readMarks.isEmpty()) {
        QList<AlreadyMsgData> stored;
        IMMsgHistory::instance()->alreadyMesageFromLocal(stored);
        for (const AlreadyMsgData &mark : qAsConst(stored))
            m_readMarks.insert(mark.uid, mark);
    }
    m_readedListener = std::make_unique<MsgReadedNoticeCallbackWrap>();
    m_readedListener->callback = [this](unsigned int id, const MsgReadedNotice &n) {
        readedStatusNoticeCallBack(id, n);
    };
    manager->addMsgReadedNotify(m_readedListener.get());
}

void ImInnerDataMgr::uninit()
{
    IMMsgManager *manager = IMMsgManager::instance();
    manager->removeMsgNotify(m_noticeListener.get());
    m_noticeListener.reset();
    manager->removeMsgReadedNotify(m_readedListener.get());
    m_readedListener.reset();
    flushPrepended();
    if (imType() != kImTypeAdviser || m_conversationVec.isEmpty())
        return;
    QVector<SessionItem> sessions;
    sessions.reserve(m_conversationVec.size());
    for (const UserItem &item : qAsConst(m_conversationVec)) {
        SessionItem session;
        session.uid = item.uid;
        session.timestamp = item.msgTime;
        session.topflag = item.topFlag;
        sessions.append(session);
    }
    IMMsgHistory::instance()->setRecentSession(sessions);
}

void ImInnerDataMgr::clearAll()
{
    m_imgCache.clear();
    m_diagnosed.clear();
    m_pendingDiag.clear();
    m_diagUnread.clear();
    m_normalUnread.clear();
    m_mailListFailures = 0;
    m_mailListPages = 0;
    // Late replies no longer match a kept id and are dropped.
    m_selfInfoReqId = m_mailListReqId = m_unreadReqId = m_readedReqId = m_headReqId = kIdle;
    m_selfHeadRequested = false;
    m_conversationVec.clear();
    m_prepended.clear();
    m_conversationMap.clear();
    m_mailListVec.clear();
    m_mailListMap.clear();
    m_readMarks.clear();
    resetSelf();
    m_selfHeadPath.clear();
}

// ---- customer side ----

void ImInnerDataMgr::refreshCustormerSelfInfo()
{
    GetUserBaseinfoByIdRequest request;
    request.uids.append(VornAuthenOpt::instance()->getUserProfile().uid);
    m_selfInfoReqId = IMMsgManager::instance()->sendGetUserBaseinfoByIdRequest(
        request, [this](unsigned int id, const GetUserBaseinfoByIdResponse &r) { OnCustormerSelfInfoResponse(id, r); });
}

void ImInnerDataMgr::OnCustormerSelfInfoResponse(unsigned int reqId, const GetUserBaseinfoByIdResponse &reply)
{
    if (!claimReply(reqId, m_selfInfoReqId))
        return;
    if (reply.err_code != 0) {
        emit signalFinishedRefreshMailList(-1, QString::fromUtf8(kSelfInfoFailed));
        return;
    }
    m_mailListVec.clear();
    m_mailListMap.clear();
    if (!reply.userBaseInfo.isEmpty())
        m_self.userinfo = reply.userBaseInfo.first();
    refreshCustormerMailList();
    reqSelfHead();
    refreshNormaMsgUnRead();
}

void ImInnerDataMgr::refreshCustormerMailList()
{
    m_mailListReqId = IMMsgManager::instance()->sendGetAllStaffRequest(
        GetAllStaffRequest(), [this](unsigned int id, const GetAllStaffResponse &r) { OnGetAllStaffResponse(id, r); });
}

void ImInnerDataMgr::OnGetAllStaffResponse(unsigned int reqId, const GetAllStaffResponse &reply)
{
    if (!claimReply(reqId, m_mailListReqId))
        return;
    if (reply.err_code != 0) {
        emit signalFinishedRefreshMailList(-1, QString::fromUtf8(kMailListFailed));
        return;
    }
    m_mailListVec.clear();
    m_mailListMap.clear();
    for (const Staff &staff : reply.staffs) {
        InnerCustomer contact;
        contact.customer.userinfo = staff.userinfo;
        contact.customer.valid = staff.valid;
        contact.role = qint32(staff.role);
        contact.roleName = staff.role_name;
        m_mailListVec.append(contact);
        m_mailListMap.insert(contact.customer.userinfo.uid, contact);
    }
    refreshNormaMsgUnRead();
    emit signalFinishedRefreshMailList(0, QString());
}

// ---- adviser side ----

void ImInnerDataMgr::refreshEmployeeSelfInfo()
{
    m_selfInfoReqId = IMMsgManager::instance()->sendGetStaffIdentityRequest(
        GetStaffIdentityRequest(),
        [this](unsigned int id, const GetStaffIdentityResponse &r) { OnEmployeeSelfInfoResponse(id, r); });
}

void ImInnerDataMgr::OnEmployeeSelfInfoResponse(unsigned int reqId, const GetStaffIdentityResponse &reply)
{
    if (!claimReply(reqId, m_selfInfoReqId))
        return;
    if (reply.err_code != 0) {
        emit signalFinishedRefreshMailList(-1, QString::fromUtf8(kSelfInfoFailed));
        return;
    }
    qDebug() << "login user id: " << reply.staff.userinfo.uid;
    m_mailListVec.clear();
    m_mailListMap.clear();
    m_self = reply.staff;
    m_mailListFailures = 0;
    m_mailListPages = 0;
    refreshEmployeeMailList();
    reqSelfHead();
    refreshNormaMsgUnRead();
    refreshReadedStatusOfEmployee();
}

void ImInnerDataMgr::refreshEmployeeMailList()
{
    requestCustomerPage(0);
}

void ImInnerDataMgr::requestCustomerPage(quint64 start)
{
    GetAllCustomersRequest request;
    request.start = start;
    request.count = kMailListPage;
    m_mailListReqId = IMMsgManager::instance()->sendGetAllCustomersRequest(
        request, [this](unsigned int id, const GetAllCustomersResponse &r) { OnAllCustomersResponse(id, r); });
}

void ImInnerDataMgr::OnAllCustomersResponse(unsigned int reqId, const GetAllCustomersResponse &reply)
{
    if (!claimReply(reqId, m_mailListReqId))
        return;
    if (reply.err_code != 0) {
        // Only failures count: a long contact list is no reason to give up.
        if (++m_mailListFailures >= kMaxMailListFailures) {
            m_mailListFailures = 0;
            emit signalFinishedRefreshMailList(-1, QString::fromUtf8(kMailListFailed));
            return;
        }
        m_mailListVec.clear();
        m_mailListMap.clear();
        m_mailListPages = 0;
        refreshEmployeeMailList();
        return;
    }
    // A uid already listed is not listed again: a server that ignores
    // `start` sends the same page over and over, and only a page that brings
    // someone new is a reason to ask for the next one.
    const int before = m_mailListVec.size();
    m_mailListVec.reserve(before + reply.customers.size());
    for (const Customer &customer : reply.customers) {
        const quint64 uid = customer.userinfo.uid;
        // One search: the place found is where a new uid goes.
        const auto at = m_mailListMap.lowerBound(uid);
        if (at != m_mailListMap.end() && at.key() == uid)
            continue;
        const InnerCustomer contact = toInnerCustomer(customer);
        m_mailListVec.append(contact);
        m_mailListMap.insert(at, uid, contact);
    }
    const bool brought = m_mailListVec.size() > before;
    if (quint64(reply.customers.size()) == kMailListPage && brought) {
        if (++m_mailListPages < kMaxMailListPages) {
            requestCustomerPage(quint64(m_mailListVec.size()));
            return;
        }
        qWarning() << "ImInnerDataMgr: contact list ends after" << m_mailListPages << "pages";
    }
    m_mailListPages = 0;
    m_mailListFailures = 0;
    refreshNormaMsgUnRead();
    refreshReadedStatusOfEmployee();
    emit signalFinishedRefreshMailList(0, QString());
}

// ---- unread counts and read marks ----

void ImInnerDataMgr::refreshNormaMsgUnRead()
{
    if (m_unreadReqId != kIdle)
        IMMsgManager::instance()->cancleReq(m_unreadReqId);
    GetUnreadConversationRequest request;
    request.device = imType();
    m_unreadReqId = IMMsgManager::instance()->sendGetUnreadConversationRequest(
        request, [this](unsigned int id, const GetUnreadConversationResponse &r) { onUnreadResponse(id, r); });
}

void ImInnerDataMgr::onUnreadResponse(unsigned int reqId, const GetUnreadConversationResponse &reply)
{
    if (!claimReply(reqId, m_unreadReqId))
        return;
    if (reply.err_code != 0) {
        showReplyFailure(kUnreadFailed, reply.err_code, reply.err_msg);
        return;
    }
    m_normalUnread.clear();
    for (const UnreadConversation &entry : reply.unread_conversations) {
        const int count = unreadCountOf(entry);
        if (count > 0)
            m_normalUnread.insert(entry.uid, count);
        else
            m_normalUnread.remove(entry.uid);
    }
    removeInvalidNormalMsgUnReaded();
    emit signalChangeUnreadMsg();
}

void ImInnerDataMgr::removeInvalidNormalMsgUnReaded()
{
    // The badge shows what the rows show, whatever total the server sent.
    keepContacts(m_normalUnread, m_mailListMap);
}

void ImInnerDataMgr::refreshReadedStatusOfEmployee()
{
    if (m_readedReqId != kIdle)
        IMMsgManager::instance()->cancleReq(m_readedReqId);
    GetReadedStatusRequest request;
    request.suid = m_self.userinfo.uid;
    m_readedReqId = IMMsgManager::instance()->sendGetReadedStatusRequest(
        request, [this](unsigned int id, const GetReadedStatusResponse &r) { onReadedStatusResponse(id, r); });
}

void ImInnerDataMgr::onReadedStatusResponse(unsigned int reqId, const GetReadedStatusResponse &reply)
{
    if (!claimReply(reqId, m_readedReqId))
        return;
    if (reply.err_code != 0) {
        showReplyFailure(kReadedFailed, reply.err_code, reply.err_msg);
        return;
    }
    for (const ReadedStatusData &entry : reply.readed_data) {
        AlreadyMsgData &mark = m_readMarks[entry.tuid];
        mark.uid = entry.tuid;
        mark.commsgid = entry.msgid;
    }
    for (const ReadedStatusData &entry : reply.zg_readed_data) {
        AlreadyMsgData &mark = m_readMarks[entry.tuid];
        mark.uid = entry.tuid;
        mark.zgmsgid = entry.msgid;
    }
    IMMsgHistory::instance()->alreadyMessageToLocal(m_readMarks.values());
}

bool ImInnerDataMgr::isReaded(quint64 uid, quint64 msgId, bool diagnosis) const
{
    const auto it = m_readMarks.constFind(uid);
    if (it == m_readMarks.constEnd())
        return false;
    return msgId <= (diagnosis ? it->zgmsgid : it->commsgid);
}

// ---- pushes ----

void ImInnerDataMgr::msgNoticeCallBack(unsigned int reqId, const MsgNotice &notice)
{
    if (notice.type == 1) {
        emit signalZGMsgNotice(reqId, notice);
        return;
    }
    if (notice.type == 0) {
        int &unread = m_normalUnread[notice.fromuid];
        unread = qMin(unread + 1, kMaxUnreadCount);
        const auto contact = m_mailListMap.constFind(notice.fromuid);
        // A stored session of this peer is its row already.
        if (contact != m_mailListMap.constEnd() && imType() == kImTypeAdviser)
            ensureConversations();
        if (!m_conversationMap.contains(notice.fromuid) && contact != m_mailListMap.constEnd()) {
            UserItem item;
            item.uid = notice.fromuid;
            item.role = quint32(contact->role);
            item.headIcon = m_resourceHelper->getFileByUrl(qs(contact->customer.userinfo.url));
            if (item.headIcon.isEmpty())
                item.headIcon = getUserHeadIcon(qint64(notice.fromuid), kKindAny);
            item.displayName = qs(contact->customer.userinfo.nickname);
            prependConversationVec({item});
        }
    }
    emit signalMsgNotice(reqId, notice);
    emit signalChangeUnreadMsg();
}

void ImInnerDataMgr::readedStatusNoticeCallBack(unsigned int reqId, const MsgReadedNotice &notice)
{
    if (notice.type == 1)
        return;
    auto it = m_readMarks.find(notice.suid);
    if (it == m_readMarks.end()) {
        // Nothing is known to be read yet: a new mark reads nothing as read.
        AlreadyMsgData mark;
        mark.uid = notice.suid;
        mark.zgmsgid = 0;
        mark.commsgid = 0;
        it = m_readMarks.insert(notice.suid, mark);
    }
    if (notice.type == 0)
        it->commsgid = notice.msgid;
    emit signalReadedStatus(reqId, notice);
}

// ---- conversations ----

void ImInnerDataMgr::flushPrepended()
{
    if (m_prepended.isEmpty())
        return;
    QVector<UserItem> rows;
    rows.reserve(m_prepended.size() + m_conversationVec.size());
    std::copy(m_prepended.crbegin(), m_prepended.crend(), std::back_inserter(rows));
    rows += m_conversationVec;
    m_conversationVec.swap(rows);
    m_prepended.clear();
}

const QVector<UserItem> &ImInnerDataMgr::getConversationVec()
{
    flushPrepended();
    ensureConversations();
    return m_conversationVec;
}

void ImInnerDataMgr::ensureConversations()
{
    // Rows waiting in front count as a list: they were merged into one.
    if (!m_conversationVec.isEmpty() || !m_prepended.isEmpty())
        return;
    if (imType() == kImTypeAdviser) {
        const QVector<SessionItem> sessions = IMMsgHistory::instance()->recentSession();
        m_conversationVec.reserve(sessions.size());
        for (const SessionItem &session : sessions) {
            UserItem item;
            item.uid = session.uid;
            item.msgTime = session.timestamp;
            const auto contact = m_mailListMap.constFind(session.uid);
            if (contact != m_mailListMap.constEnd()) {
                item.valid = qint32(contact->customer.valid);
                item.headIcon = qs(contact->customer.userinfo.url);
                item.displayName = qs(contact->customer.userinfo.name);
                if (item.displayName.isEmpty())
                    item.displayName = qs(contact->customer.userinfo.nickname);
                item.role = quint32(contact->role);
            }
            m_conversationMap.insert(item.uid, item);
            m_conversationVec.append(item);
        }
    } else if (imType() == kImTypeCustomer) {
        m_conversationVec.reserve(m_mailListVec.size());
        for (const InnerCustomer &contact : qAsConst(m_mailListVec)) {
            UserItem item;
            item.valid = qint32(contact.customer.valid);
            item.uid = contact.customer.userinfo.uid;
            item.lastMsg = QString::fromUtf8(kWelcome);
            item.msgTime = quint32(ImClock::now());
            item.displayName = qs(contact.customer.userinfo.nickname);
            if (item.displayName.isEmpty())
                item.displayName = QString::number(item.uid);
            item.role = 0;
            m_conversationVec.append(item);
        }
    }
}

void ImInnerDataMgr::setConversationVec(const QVector<UserItem> &items)
{
    m_conversationVec = items;
    m_prepended.clear();
    m_conversationMap.clear();
    for (const UserItem &item : items)
        m_conversationMap.insert(item.uid, item);
}

void ImInnerDataMgr::prependConversationVec(const QVector<UserItem> &items)
{
    if (imType() == kImTypeCustomer)
        return;
    // Rows merged into a list not built yet would stand in for the stored
    // sessions, and the next disconnect would store only them.
    ensureConversations();
    for (const UserItem &item : items) {
        if (m_conversationMap.contains(item.uid))
            continue;
        m_prepended.append(item);
        m_conversationMap.insert(item.uid, item);
    }
}

void ImInnerDataMgr::apendConversationVec(const QVector<quint64> &uids)
{
    if (imType() == kImTypeCustomer)
        return;
    flushPrepended();
    ensureConversations();
    for (quint64 uid : uids) {
        if (m_conversationMap.contains(uid))
            continue;
        UserItem item;
        item.uid = uid;
        item.msgTime = quint32(ImClock::now());
        const auto contact = m_mailListMap.constFind(uid);
        if (contact != m_mailListMap.constEnd()) {
            item.headIcon = qs(contact->customer.userinfo.url);
            item.displayName = qs(contact->customer.userinfo.nickname);
            if (imType() == kImTypeAdviser && !contact->customer.userinfo.name.empty())
                item.displayName = qs(contact->customer.userinfo.name);
            item.role = quint32(contact->role);
        } else {
            item.role = quint32(-1);
        }
        m_conversationMap.insert(uid, item);
        m_conversationVec.append(item);
    }
}

// ---- contacts ----

void ImInnerDataMgr::append(const QVector<Customer> &customers)
{
    m_mailListVec.reserve(m_mailListVec.size() + customers.size());
    for (const Customer &customer : customers) {
        const InnerCustomer contact = toInnerCustomer(customer);
        m_mailListVec.append(contact);
        m_mailListMap.insert(customer.userinfo.uid, contact);
    }
}

void ImInnerDataMgr::setMailList(const QVector<InnerCustomer> &vec, const QMap<quint64, InnerCustomer> &map)
{
    m_mailListVec = vec;
    m_mailListMap = map;
}

void ImInnerDataMgr::setUserData(const InnerCustomer &customer)
{
    const quint64 uid = customer.customer.userinfo.uid;
    m_mailListMap.insert(uid, customer);
    for (InnerCustomer &contact : m_mailListVec) {
        if (contact.customer.userinfo.uid == uid)
            contact = customer;
    }
}

// ---- counters ----

// Totals are summed when asked: a kept total drifts as soon as one path
// forgets it, and the maps hold one entry per contact at most.
int ImInnerDataMgr::getNormalMsgUnReadedCount() const
{
    return sumOf(m_normalUnread);
}

int ImInnerDataMgr::getTotalDagnosticUnReadedCount() const
{
    return sumOf(m_diagUnread);
}

int ImInnerDataMgr::getTotalDiagnosticMsgCount() const
{
    return sumOf(m_diagnosed);
}

int ImInnerDataMgr::getTotalUnDiagnosticMsgCount() const
{
    return sumOf(m_pendingDiag);
}

void ImInnerDataMgr::setNormalMsgUnReaded(quint64 uid, int n)
{
    if (setCounter(m_normalUnread, uid, n))
        emit signalChangeUnreadMsg();
}

void ImInnerDataMgr::setDagnosticUnReaded(quint64 uid, int n)
{
    if (setCounter(m_diagUnread, uid, n))
        emit signalChangeUnreadMsg();
}

void ImInnerDataMgr::setNormalMsgUnReadedMap(const QMap<quint64, int> &map)
{
    m_normalUnread = map;
    emit signalChangeUnreadMsg();
}

void ImInnerDataMgr::setDagnosticUnReadedMap(const QMap<quint64, int> &map)
{
    m_diagUnread = map;
    emit signalChangeUnreadMsg();
}

const QMap<quint64, int> &ImInnerDataMgr::getDiagnosticstockUserMap()
{
    if (m_diagnosed.isEmpty()) {
        int storedTotal = 0;
        IMMsgHistory::instance()->getAlreadyZGMsg(m_diagnosed, storedTotal);
        removeInvalidDiagnosticstockUser();
    }
    return m_diagnosed;
}

void ImInnerDataMgr::removeInvalidDiagnosticstockUser()
{
    keepContacts(m_diagnosed, m_mailListMap);
}

void ImInnerDataMgr::saveDiagnosed()
{
    IMMsgHistory::instance()->addAlreadyZGMsg(m_diagnosed, sumOf(m_diagnosed));
}

void ImInnerDataMgr::setDiagnosticstockUserMap(const QMap<quint64, int> &map)
{
    m_diagnosed = map;
    saveDiagnosed();
}

void ImInnerDataMgr::setUnDiagnosticstockUserMap(const QMap<quint64, int> &map)
{
    m_pendingDiag = map;
}

void ImInnerDataMgr::plusDiagnosticstockUser(quint64 uid, int n)
{
    m_diagnosed[uid] += n;
    saveDiagnosed();
}

void ImInnerDataMgr::plusUnDiagnosticstockUser(quint64 uid, int n)
{
    m_pendingDiag[uid] += n;
}

void ImInnerDataMgr::subUnDiagnosticstockUser(quint64 uid, int n)
{
    const auto it = m_pendingDiag.constFind(uid);
    if (it != m_pendingDiag.constEnd())
        setCounter(m_pendingDiag, uid, it.value() - n);
}

// ---- heads and images ----

QString ImInnerDataMgr::getUserHeadIcon(qint64 uid, unsigned int kind)
{
    QString result;
    if (quint64(uid) == m_self.userinfo.uid) {
        if (m_selfHeadPath.isEmpty())
            reqSelfHead();
        result = m_resourceHelper->getFileByUrl(qs(m_self.userinfo.url));
    } else {
        const auto contact = m_mailListMap.constFind(quint64(uid));
        if (contact != m_mailListMap.constEnd())
            result = m_resourceHelper->getFileByUrl(qs(contact->customer.userinfo.url));
    }
    if (kind == kKindDiagnosis) {
        result = appIcon("default_zg.png");
    } else if (imType() == kImTypeCustomer && result.isEmpty()) {
        const auto contact = m_mailListMap.constFind(quint64(uid));
        if (contact != m_mailListMap.constEnd()) {
            if (contact->role == 21 || contact->role == 22)
                result = appIcon("default_kfzy.png");
            else if (contact->role == 23)
                result = appIcon("default_tgzl.png");
        }
    }
    if (result.isEmpty())
        result = appIcon("default_profile.png");
    return result;
}

void ImInnerDataMgr::reqSelfHead()
{
    // Head lookups for every shown message land here while the file is
    // missing: one download per load is enough, and an empty URL has none.
    const QString url = qs(m_self.userinfo.url);
    if (m_selfHeadRequested || url.isEmpty())
        return;
    m_selfHeadRequested = true;
    if (m_headReqId != kIdle)
        m_resourceHelper->canlce(m_headReqId);
    m_headReqId = m_resourceHelper->downLoadFile({url}, [this](unsigned int id) { onHeadFileResponse(id); });
}

void ImInnerDataMgr::onHeadFileResponse(unsigned int reqId)
{
    if (reqId == m_headReqId)
        m_headReqId = kIdle;
    m_selfHeadPath = m_resourceHelper->getFileByUrl(qs(m_self.userinfo.url));
}

bool ImInnerDataMgr::getImgCache(const QString &url, QString &localPath) const
{
    const auto it = m_imgCache.constFind(url);
    if (it == m_imgCache.constEnd())
        return false;
    localPath = it.value();
    return true;
}

void ImInnerDataMgr::setImgCache(const QString &url, const QString &localPath)
{
    if (url.isEmpty() || localPath.isEmpty())
        return;
    m_imgCache.insert(url, localPath);
}

} // namespace Imx
