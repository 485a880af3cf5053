#include "lists/conversation/conversationpreview.h"

#include "datamgr/iminnerdatamgr.h"
#include "helpers/imhelpers.h"
#include "msgbody/msgbodycodec.h"
#include "vorncfg.h"

namespace Imx {

namespace {
constexpr int kAdviserSide = 4;
}

QString lastMessagePreview(const MsgData &message, quint64 peerUid, bool sentBySelf, const QString &previous)
{
    QString prefix;
    if (sentBySelf && Vorncfg::getInstance()->getImType() == kAdviserSide) {
        const bool read = ImInnerDataMgr::instance()->isReaded(peerUid, quint64(message.svrmsgid), false);
        prefix = read ? QStringLiteral("[已读]") : QStringLiteral("[未读]");
    }
    const int type = normalizeMsgType(message.cli_msg_type);
    if (message.svr_msg_type == 1) {
        if (type == 1)
            return prefix + QStringLiteral("【诊股消息 已发送】");
        return QStringLiteral("您有一份诊股报告！");
    }
    switch (type) {
    case 11: {
        MessageDef::MessageContent content;
        decodeMsgBody(content, message.msg, 11);
        return prefix + content.text;
    }
    case 12: return prefix + QStringLiteral("【语音】");
    case 13: return prefix + QStringLiteral("【图片】");
    case 14: return prefix + QStringLiteral("【视频】");
    case 15: return prefix + QStringLiteral("【文件】");
    default: return previous;
    }
}

} // namespace Imx
