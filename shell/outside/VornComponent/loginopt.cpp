#include "loginopt.h"

#include "loginwatch.h"
#include "outsidecalllog.h"
#include "vornauthenopt.h"
#include "vorncfg.h"
#include "vornuserdatamgr.h"
#include "datacontroller/datacontroller.h"
#include "immsgmanager/immsghistory.h"
#include "immsgmanager/immsgmanager.h"

#include <QUrl>
#include <QUuid>

namespace {
const char kChatPermission[] = "im";

// Makes the user of a new log-in current: the one before (the same one
// too, logging in again) keeps what they changed during their session, the
// new one finds their own settings and chat history. userId 0 is a guest,
// who has neither.
void makeCurrent(quint64 userId, bool mayChat)
{
    VornUserDataMgr *users = VornUserDataMgr::getInstance();
    const QString next = userId == 0 ? QString() : QString::number(userId);
    Vorncfg *cfg = Vorncfg::getInstance();
    if (!users->currentUserId().isEmpty())
        cfg->saveUserCfg();
    users->setCurrentUserId(next);
    cfg->loadUserCfg();
    if (mayChat)
        IMMsgManager::instance()->initialization(users->getCurrUserDir());
    else
        IMMsgHistory::instance()->unInit();
}

// The log-in service would name the product manual; here the product
// settings do ("manual_pc"). Only a web address is handed on: it is opened
// in the user's browser.
QString manualAddress()
{
    const QString text = Vorncfg::getInstance()->newProductCfg(QStringLiteral("manual_pc")).trimmed();
    const QUrl url(text, QUrl::StrictMode);
    const bool web = url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))
        && !url.host().isEmpty();
    return web ? url.toString() : QString();
}
} // namespace

LogInOpt::LogInOpt(QObject *parent)
    : QObject(parent)
{
}

quint64 LogInOpt::accountUserId(const QString &account)
{
    const QString typed = account.trimmed();
    bool digits = !typed.isEmpty();
    for (const QChar c : typed)
        digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    bool ok = false;
    const quint64 id = digits ? typed.toULongLong(&ok) : 0;
    return ok && id != 0 ? id : kAccountUserId;
}

quint64 LogInOpt::logInAs(int state, const QString &account)
{
    const bool isAccount = state == VornAuthenOpt::Account;
    VornAuthenOpt *opt = VornAuthenOpt::instance();
    // What is on screen belongs to the session that ends here; it goes
    // while that user is still current.
    opt->notifyUserLeaving();
    VornAuthen::UserInfo info;
    info.userId = isAccount ? accountUserId(account) : 0;
    // A fresh session token per log-in; it is a secret and never logged.
    info.token = QUuid::createUuid().toString(QUuid::Id128);
    // An account may chat (its chat page reads the profile's id); a guest
    // may not. The previous user's permissions go with the new log-in, so
    // the next query fetches the new user's.
    QList<VornAuthen::PermissionItem> permissions;
    if (isAccount)
        permissions.append(VornAuthen::PermissionItem{QString::fromLatin1(kChatPermission)});
    const bool mayChat = isAccount;
    // Before anything hears of the new user: the chat reads its history as
    // soon as the connection is up.
    makeCurrent(info.userId, mayChat);

    opt->setLogUserInfo(info);
    opt->setUserProfile(isAccount ? VornAuthenOpt::accountProfile(account) : VornAuthenOpt::guestProfile());
    opt->setUserProfileUid(info.userId);
    opt->setPermissionAnswer(permissions);
    opt->setUserPermissions({});
    // Nobody is logged in until the server accepts the log-in (LogInWatch).
    opt->setLoginState(VornAuthenOpt::NotLoggedIn);

    opt->setManualPcUrl(manualAddress());

    const quint64 id = LogInWatch::instance()->begin(isAccount ? VornAuthenOpt::Account : VornAuthenOpt::Anonymous,
                                                     isAccount ? account : QString());
    const ServerInfo &server = Vorncfg::getInstance()->serverInfo();
    DataController::instance()->setServer(server.dataServerIp, server.dataServerPort);
    DataController::instance()->setLoginPassword(server.dataServerSecret);
    DataController::instance()->logIn(info.userId, info.token);
    return id;
}

void LogInOpt::endSession()
{
    OutsideCallLog::append(QStringLiteral("LogInOpt::endSession"));
    VornAuthenOpt *opt = VornAuthenOpt::instance();
    // As at a log-in: what is on screen goes while its user is still current.
    opt->notifyUserLeaving();
    makeCurrent(0, false);
    opt->setLogUserInfo(VornAuthen::UserInfo());
    opt->setUserProfile(VornAuthen::UserProfile());
    opt->setUserProfileUid(0);
    opt->setPermissionAnswer({});
    opt->setUserPermissions({});
    opt->setLoginState(VornAuthenOpt::NotLoggedIn);
    LogInWatch::instance()->forget();
    DataController::instance()->logOut();
}

void LogInOpt::logIn(const VornLogIn::logInType &type, const QStringList &)
{
    OutsideCallLog::append(QStringLiteral("LogInOpt::logIn(%1)").arg(int(type)));
    emit logInStateChanged(Connecting);
    // Without a dialog there is no account to log in: always a guest.
    const quint64 id = logInAs(VornAuthenOpt::Anonymous);
    // The holders of the user data show the log-in on its way.
    VornAuthenOpt::instance()->notifyUserDataChanged();
    connect(LogInWatch::instance(), &LogInWatch::finished, this, [this, id](quint64 ended, bool accepted) {
        if (ended != id)
            return;
        disconnect(LogInWatch::instance(), &LogInWatch::finished, this, nullptr);
        emit logInStateChanged(accepted ? Succeeded : Failed);
    });
}
