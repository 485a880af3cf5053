#pragma once

#include "vornauthentication_global.h"
#include "authenrecords.h"
#include "userinfo.h"
#include "userprofile.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

// The process-wide login object: login state, user, permissions, product and
// banners. Nobody is signed in until the login flow (or a test) sets a user.
// Queries are answered from memory, later, on the event loop. GUI thread only.
class VORNAUTHENTICATION_EXPORT VornAuthenOpt : public QObject
{
    Q_OBJECT

public:
    enum LoginState { NotLoggedIn = 0, Anonymous = 1, Account = 2 };

    static VornAuthenOpt *instance();

    // cmdDataResponse type: the user, the login state or the profile changed.
    static constexpr int kUserDataChanged = 15;
    // The picture of a user without one of their own.
    static QString defaultHeadPath();
    // The profile of an anonymous (guest) login.
    static VornAuthen::UserProfile guestProfile();
    // The profile of an account login; the stand-in takes any account name.
    static VornAuthen::UserProfile accountProfile(const QString &account);

    // 0 not logged in, 1 anonymous, 2 account; read directly by callers.
    int m_loginState = NotLoggedIn;

    void setDisableSslVerify(bool disable);
    bool disableSslVerify() const { return m_disableSslVerify; }

    VornAuthen::UserInfo logUserInfo();

    QList<VornAuthen::PermissionItem> getUserPermissions() const;
    void queryPermission();
    // True once the last queryPermission has been answered successfully;
    // returns as soon as it is, at the latest after ms.
    bool waitForFinshed(int ms);
    bool hasPermission(const QString &code) const;

    VornAuthen::ProductInfo getCurrentProductID() const;
    bool isLoginUserWithoutPoroduct() const;
    VornAuthen::ServiceBannerInfo getBannerInfoByType(const QString &type) const;

    int queryUserProfile();
    VornAuthen::UserProfile getUserProfile() const;
    int queryManualPc();
    QString getManualPcUrl() const;

    void unInit();

    // Log-in and test seams.
    void setLogUserInfo(const VornAuthen::UserInfo &info);
    void setUserProfile(const VornAuthen::UserProfile &profile);
    // The id of the current profile and of what a later query fetches.
    void setUserProfileUid(quint64 uid);
    void setLoginState(int state);
    // Tells every listener that the user data changed (cmdDataResponse 15).
    void notifyUserDataChanged();
    // Tells every view of the signed-in user's data to drop it (userLeaving):
    // a log-in (of another user, a guest or the same one again), a log-out
    // and a kick-out end the session it belongs to.
    void notifyUserLeaving();
    // What the next queryPermission fetches; with ok false it fails.
    void setPermissionAnswer(const QList<VornAuthen::PermissionItem> &items, bool ok = true);
    void setUserPermissions(const QList<VornAuthen::PermissionItem> &items);
    void setCurrentProduct(const VornAuthen::ProductInfo &product);
    void setBannerInfo(const QString &type, const VornAuthen::ServiceBannerInfo &banner);
    void setManualPcUrl(const QString &url);
    void resetForTest();

signals:
    void commandFinished(int id, int error);
    void cmdDataResponse(int type);
    void sigLogout();
    // The session of the user signed in until now ends; sent before the next
    // user (if any) becomes current.
    void userLeaving();

private:
    VornAuthenOpt() = default;
    int nextCommandId() { return ++m_lastCommandId; }

    bool m_disableSslVerify = false;
    VornAuthen::UserInfo m_userInfo;
    VornAuthen::UserProfile m_userProfile;
    VornAuthen::UserProfile m_profileAnswer;
    QList<VornAuthen::PermissionItem> m_permissions;
    QList<VornAuthen::PermissionItem> m_permissionAnswer;
    bool m_permissionAnswerOk = true;
    bool m_permissionQueryPending = false;
    bool m_permissionQueryOk = false;
    VornAuthen::ProductInfo m_product;
    QHash<QString, VornAuthen::ServiceBannerInfo> m_banners;
    QString m_manualPcUrl;
    QString m_manualPcAnswer;
    int m_lastCommandId = 0;
};
