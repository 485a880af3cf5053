#pragma once

#include "vorninfocenter_global.h"

#include <QString>

#include <array>
#include <functional>

// The start report: nineteen texts whose meaning belongs to the information
// center; position n (1-based) is fields[n - 1].
struct BehaviorParam
{
    std::array<QString, 19> fields;
};

struct InfoRet
{
    int code = 0;
    QString message;
};

class VornNoticeBox;

// Start-up, start report, statistics events and the firm's pushed messages.
// This stand-in keeps what it is given in memory and sends nothing anywhere.
// From init to unInit it listens to the quote server's notices: each new one
// shows in the notice box (a notice with a web address also opens that page
// in the information-web dialog, and its row opens it again), and each
// information-centre message is logged and counted on the 资讯 page button
// until the user goes to 资讯. A notice already listed changes nothing. When
// the signed-in user's session ends (VornAuthenOpt::userLeaving) the notices
// and the count go with it. GUI thread only.
class VORNINFOCENTER_EXPORT VornInfoCenter
{
public:
    // The information-web dialog's type for a notice's page.
    static constexpr int kNoticePageType = 3;

    using BehaviorCallBack = std::function<void(const InfoRet &)>;

    static void init();
    static void unInit();
    // The callback runs later, on the event loop, unless unInit came first.
    static qint64 postLoginBehavior(BehaviorCallBack callBack, const BehaviorParam &param);
    static void statisticsClientEvent(const QString &eventId, const QString &value = QString());

    // The notice box, null until the first notice came.
    static VornNoticeBox *noticeBox();
    // Brings the notice box up again; false when no notice is listed.
    static bool showNoticeBox();
    // Information-centre messages not yet looked at.
    static int unreadInfoCount();
    // The user went to 资讯, however: the count is cleared.
    static void markInfoSeen();
    // Drops the notices and the count of the session that ended.
    static void dropSessionData();

    // Test seams.
    static BehaviorParam lastBehavior();
    static void setBehaviorAnswer(const InfoRet &answer);
    // Replaces the opening of a notice's page (url, page type); null restores
    // the information-web dialog.
    using PageOpener = std::function<void(const QString &url, int type)>;
    static void setPageOpener(PageOpener opener);
};
