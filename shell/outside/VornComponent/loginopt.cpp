#include "loginopt.h"

#include "outsidecalllog.h"
#include "vornauthenopt.h"
#include "vorncfg.h"
#include "datacontroller/datacontroller.h"

#include <QUuid>

LogInOpt::LogInOpt(QObject *parent)
    : QObject(parent)
{
}

void LogInOpt::logIn(const VornLogIn::logInType &type, const QStringList &)
{
    OutsideCallLog::append(QStringLiteral("LogInOpt::logIn(%1)").arg(int(type)));
    emit logInStateChanged(Connecting);
    VornAuthen::UserInfo info;
    info.token = QUuid::createUuid().toString(QUuid::Id128);
    VornAuthenOpt *opt = VornAuthenOpt::instance();
    opt->setLogUserInfo(info);
    opt->setUserProfile(VornAuthenOpt::guestProfile());
    // An anonymous user holds no permission, the chat included.
    opt->setUserProfileUid(0);
    opt->setPermissionAnswer({});
    opt->setUserPermissions({});
    opt->setLoginState(VornAuthenOpt::Anonymous);
    const ServerInfo &server = Vorncfg::getInstance()->serverInfo();
    DataController::instance()->setServer(server.dataServerIp, server.dataServerPort);
    DataController::instance()->logIn(info.userId, info.token);
    emit logInStateChanged(Succeeded);
}
