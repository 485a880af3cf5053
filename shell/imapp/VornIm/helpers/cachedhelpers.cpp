// The helpers that read the chat cache.
#include "helpers/imhelpers.h"

#include "datamgr/iminnerdatamgr.h"
#include "vorncfg.h"

namespace {

constexpr int kImTypeAdviser = 4;
constexpr unsigned int kKindDiagnosis = 1;

} // namespace

// Puts the cached role name before the given one; with no contact, no role name, or the diagnosis
// kind, name comes back unchanged.
QString makeConversationDisplayName(quint64 uid, unsigned int kind, const QString &name)
{
    const QMap<quint64, Imx::InnerCustomer> &contacts = Imx::ImInnerDataMgr::instance()->getMailListMap();
    const auto contact = contacts.constFind(uid);
    if (contact == contacts.constEnd() || contact->roleName.empty() || kind == kKindDiagnosis)
        return name;
    QString shown = QString::fromStdString(contact->roleName);
    // Role "A" with name "B" gives "A-B"; an empty name gives "A" without a trailing dash.
    if (!name.isEmpty())
        shown += QLatin1Char('-') + name;
    return shown;
}

QString makeLastMsgPreview(const MsgData &record, quint64 peerUid, const QString &previous)
{
    Imx::ImInnerDataMgr *cache = Imx::ImInnerDataMgr::instance();
    QString prefix;
    // Only an adviser's own last message gets a read mark; otherwise the prefix stays empty.
    if (Vorncfg::getInstance()->getImType() == kImTypeAdviser && record.fromuid == cache->getSelfInfo().userinfo.uid)
        prefix = cache->isReaded(peerUid, quint64(record.svrmsgid), false) ? QStringLiteral("[已读]")
                                                                            : QStringLiteral("[未读]");
    const int type = normalizeMsgType(record.cli_msg_type);
    // Has to come before the check below, which would return previous for server type 1.
    if (record.svr_msg_type == 1) {
        if (type == 1)
            return prefix + QStringLiteral("【诊股消息 已发送】");
        return QStringLiteral("您有一份诊股报告！");
    }
    // Zero and the unset value both count as ordinary chat; other server types leave the preview
    // as it was.
    if (record.svr_msg_type != 0 && record.svr_msg_type != imnotset::kInt)
        return previous;
    switch (type) {
    case 11: {
        MessageDef::MessageContent content;
        decodeMsgBody(content, record.msg, type);
        return prefix + content.text;
    }
    case 12:
        return prefix + QStringLiteral("【语音】");
    case 13:
        return prefix + QStringLiteral("【图片】");
    case 14:
        return prefix + QStringLiteral("【视频】");
    case 15:
        return prefix + QStringLiteral("【文件】");
    // normalizeMsgType turns unknown types into 0, so they end here and keep the old preview.
    default:
        return previous;
    }
}

namespace Imx {

QList<MessageDef::Message> convertToMessageList(const QVector<MsgData> &records, quint64 peerUid, unsigned int headKind)
{
    ImInnerDataMgr *cache = ImInnerDataMgr::instance();
    MessageOwner owner;
    owner.selfUid = cache->getSelfInfo().userinfo.uid;
    // Called at most twice per conversion, once for the own head and once for the peer's, however
    // many records there are.
    owner.headIcon = [cache](qint64 uid, unsigned int kind) { return cache->getUserHeadIcon(uid, kind); };
    return convertToMessageList(records, peerUid, headKind, owner);
}

} // namespace Imx
