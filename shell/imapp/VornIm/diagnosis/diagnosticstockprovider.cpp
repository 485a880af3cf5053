#include "diagnosis/diagnosticstockprovider.h"

#include "diagnosis/diagnosiscache.h"
#include "diagnosis/diagnosticstockmodel.h"
#include "helpers/imclock.h"
#include "helpers/imhelpers.h"
#include "immsgmanager/immsgmanager.h"
#include "msgbody/msgbodycodec.h"
#include "resource/resourcehelper.h"
#include "vorncfg.h"

#include <QDebug>
#include <QPointer>

namespace Imx {

namespace {

constexpr qint64 kNewest = 0x7FFFFFFFFFFFFFFFLL;
constexpr unsigned int kAnyHeadKind = 0xFFFFFFFFu;
constexpr int kWelcomeDirection = 11;
constexpr int kDiagnosisMessage = 1;
const char kWelcome[] = "尊敬的用户，欢迎使用青语聊天系统！";

QString previewOf(int type, const MsgData &record, QString current)
{
    MessageDef::MessageContent content;
    switch (type) {
    case 1:
        qDebug() << "MessageDef::DT_Diagnostic";
        decodeMsgBody(content, record.msg, 1);
        // Joined, not formatted: a "%1" in the customer's text stays text.
        return content.diagnosis.stockName + QLatin1Char(' ') + shortStockCode(content.diagnosis.stockCode)
            + QStringLiteral(" 成本价") + QString::number(double(content.diagnosis.costPrice), 'f', 2)
            + QStringLiteral("  ") + content.diagnosis.positon;
    case 11:
        decodeMsgBody(content, record.msg, 11);
        return content.text;
    case 12: return QStringLiteral("【收到语音】");
    case 13: return QStringLiteral("【收到图片】");
    case 14: return QStringLiteral("【收到视频】");
    case 15: return QStringLiteral("【收到文件】");
    default: return current;
    }
}

} // namespace

DiagnosticstockProvider::DiagnosticstockProvider(QObject *parent)
    : BaseDataprovider(parent)
{
}

DiagnosticstockProvider::~DiagnosticstockProvider()
{
    cancelPending();
}

void DiagnosticstockProvider::setModel(DiagnosticstockModel *model)
{
    m_model = model;
}

void DiagnosticstockProvider::setType(int tab)
{
    m_tab = tab;
}

UserItem DiagnosticstockProvider::newRow(quint64 uid) const
{
    UserItem row;
    row.uid = uid;
    row.unreadCount = DiagnosisCache::diagnosisUnread().value(uid, 0);
    row.headIcon = DiagnosisCache::headIcon(uid, kAnyHeadKind);
    const QMap<quint64, InnerCustomer> &contacts = DiagnosisCache::contacts();
    const auto contact = contacts.constFind(uid);
    if (contact != contacts.constEnd()) {
        row.displayName = QString::fromStdString(contact->customer.userinfo.nickname);
        row.role = quint32(contact->role);
    }
    if (row.displayName.isEmpty())
        row.displayName = QString::number(uid);
    row.lastMsg = QString::fromUtf8(kWelcome);
    row.msgTime = quint32(ImClock::now());
    row.msgDirection = kWelcomeDirection;
    return row;
}

void DiagnosticstockProvider::loadData()
{
    m_rows.clear();
    const QMap<quint64, int> customers = m_tab == 2 ? DiagnosisCache::pendingMap() : DiagnosisCache::answeredMap();
    for (auto it = customers.constBegin(); it != customers.constEnd(); ++it)
        m_rows.append(newRow(it.key()));
    if (m_model)
        m_model->setUserItems(m_rows);
}

void DiagnosticstockProvider::cancelPending()
{
    if (m_headReqId != kIdle)
        DiagnosisCache::cancelDownload(m_headReqId);
    m_headReqId = kIdle;
    for (auto it = m_readReqs.constBegin(); it != m_readReqs.constEnd(); ++it)
        IMMsgManager::instance()->cancleReq(it.key());
    m_readReqs.clear();
    if (m_msgReqId != kIdle)
        IMMsgManager::instance()->cancleReq(m_msgReqId);
    m_msgReqId = kIdle;
}

void DiagnosticstockProvider::clearData()
{
    cancelPending();
}

void DiagnosticstockProvider::msgNoticeCallBack(const MsgNotice &notice)
{
    if (notice.type != kDiagnosisMessage)
        return;
    const bool known = std::any_of(m_rows.cbegin(), m_rows.cend(),
                                   [&](const UserItem &row) { return row.uid == notice.fromuid; });
    if (!known) {
        const UserItem row = newRow(notice.fromuid);
        m_rows.append(row);
        if (m_model)
            m_model->addUserItem(row);
    }
    reqMsg({notice.fromuid});
}

void DiagnosticstockProvider::reqGroupData(const QVector<quint64> &uids, uint productId)
{
    Q_UNUSED(productId)
    reqMsg(uids);
    if (m_headReqId != kIdle)
        DiagnosisCache::cancelDownload(m_headReqId);
    m_headReqId = kIdle;
    QVector<QString> urls;
    const QMap<quint64, InnerCustomer> &contacts = DiagnosisCache::contacts();
    for (quint64 uid : uids) {
        const auto contact = contacts.constFind(uid);
        urls.append(contact != contacts.constEnd() ? QString::fromStdString(contact->customer.userinfo.url) : QString());
    }
    if (urls.isEmpty())
        return;
    QPointer<DiagnosticstockProvider> self(this);
    m_headReqId = DiagnosisCache::resourceHelper()->downLoadFile(urls, [self](unsigned int id) {
        if (self)
            self->onHeadFileResponse(id);
    });
}

void DiagnosticstockProvider::onHeadFileResponse(unsigned int id)
{
    if (id != m_headReqId)
        return;
    m_headReqId = kIdle;
    QMap<quint64, UserItem> changed;
    for (UserItem &row : m_rows) {
        const QString path = DiagnosisCache::headIcon(row.uid, kAnyHeadKind);
        if (path != row.headIcon || row.headIcon.isEmpty()) {
            row.headIcon = path;
            changed.insert(row.uid, row);
        }
    }
    if (!changed.isEmpty() && m_model)
        m_model->updateUserItems(changed);
}

void DiagnosticstockProvider::reqMsg(const QVector<quint64> &uids)
{
    qDebug() << "DiagnosticstockProvider::reqMsg";
    if (m_msgReqId != kIdle)
        IMMsgManager::instance()->cancleReq(m_msgReqId);
    m_msgReqId = kIdle;
    GetMsgRequest request;
    for (quint64 uid : uids) {
        GetMsgRequestData entry;
        entry.requid = uid;
        entry.start = kNewest;
        entry.end = 0;
        entry.count = 1;
        entry.type = kDiagnosisMessage;
        entry.status = m_tab;
        request.requests.append(entry);
    }
    QPointer<DiagnosticstockProvider> self(this);
    m_msgReqId = IMMsgManager::instance()->sendGetMsgRequest(request, [self](unsigned int id, const GetMsgResponse &reply) {
        if (self)
            self->onMsgReqResponse(id, reply);
    });
}

void DiagnosticstockProvider::onMsgReqResponse(unsigned int id, const GetMsgResponse &reply)
{
    if (id != m_msgReqId)
        return;
    m_msgReqId = kIdle;
    if (reply.err_code != 0) {
        DiagnosisCache::showFailure(QStringLiteral("诊股列表拉取最后一条消息失败："), reply.err_code,
                                    QString::fromStdString(reply.err_msg));
        return;
    }
    QMap<quint64, MsgData> last;
    for (const MsgResponseData &entry : reply.msgdata)
        last.insert(entry.requid, entry.detail_data.isEmpty() ? MsgData() : entry.detail_data.first());

    const QMap<quint64, int> unread = DiagnosisCache::diagnosisUnread();
    QMap<quint64, UserItem> changed;
    for (UserItem &row : m_rows) {
        const auto found = last.constFind(row.uid);
        if (found == last.constEnd())
            continue;
        row.unreadCount = unread.value(row.uid, 0);
        if (found->svr_msg_type != kDiagnosisMessage)
            continue;
        const int type = normalizeMsgType(found->cli_msg_type);
        row.msgTime = found->msgtime;
        row.msgDirection = type;
        row.lastMsg = previewOf(type, *found, row.lastMsg);
        changed.insert(row.uid, row);
    }
    if (!changed.isEmpty() && m_model)
        m_model->updateUserItems(changed);
}

void DiagnosticstockProvider::setMsgRead(qint64 msgId, quint64 uid)
{
    SetMsgReadStatusRequest request;
    request.targetuid = uid;
    request.device = Vorncfg::getInstance()->getImType();
    request.msgid = msgId;
    request.type = kDiagnosisMessage;
    QPointer<DiagnosticstockProvider> self(this);
    const unsigned int id = IMMsgManager::instance()->sendSetMsgReadStatusRequest(
        request, [self](unsigned int replyId, const SetMsgReadStatusResponse &reply) {
            if (self)
                self->onSetMsgReadResponse(replyId, reply);
        });
    m_readReqs.insert(id, uid);
}

void DiagnosticstockProvider::onSetMsgReadResponse(unsigned int id, const SetMsgReadStatusResponse &reply)
{
    const auto pending = m_readReqs.find(id);
    if (pending == m_readReqs.end())
        return;
    const quint64 uid = pending.value();
    m_readReqs.erase(pending);
    if (reply.err_code != 0) {
        DiagnosisCache::showFailure(QStringLiteral("诊股设置已读失败："), reply.err_code,
                                    QString::fromStdString(reply.err_msg));
        return;
    }
    if (uid == ~quint64(0))
        return;
    DiagnosisCache::setDiagnosisUnread(uid, 0);
    setUnreadCount(uid, 0);
}

void DiagnosticstockProvider::setUnreadCount(quint64 uid, int count)
{
    QMap<quint64, UserItem> changed;
    for (UserItem &row : m_rows) {
        if (row.uid == uid) {
            row.unreadCount = count;
            changed.insert(uid, row);
            break;
        }
    }
    if (m_model)
        m_model->updateUserItems(changed);
}

void DiagnosticstockProvider::removeUser(quint64 uid)
{
    if (m_model)
        m_model->removeUserItem(uid);
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).uid == uid) {
            m_rows.remove(i);
            break;
        }
    }
}

} // namespace Imx
