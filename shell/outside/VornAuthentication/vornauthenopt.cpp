/*
 * Keeps the login state and answers queries about it from memory. Most query data exists twice:
 * the set functions place an answer, and a query copies it into the current value from a zero
 * timer, where the getters then find it. Permission queries report through flags that
 * waitForFinshed polls, while profile and manual queries return a command id and finish with
 * commandFinished. Changing the user emits nothing by itself; the notify functions have to be
 * called for that.
 */
#include "vornauthenopt.h"

#include "outsidecalllog.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

VornAuthenOpt *VornAuthenOpt::instance()
{
    // Never deleted, so it stays usable while other static objects are being destroyed at exit.
    static VornAuthenOpt *opt = new VornAuthenOpt;
    return opt;
}

QString VornAuthenOpt::defaultHeadPath()
{
    return QStringLiteral(":/img/1mainwindow/maintitlebar/head.png");
}

VornAuthen::UserProfile VornAuthenOpt::guestProfile()
{
    return VornAuthen::UserProfile(QStringLiteral("游客"), QString(), defaultHeadPath());
}

// A name typed at the login is shown as the nickname; without one the
// sample account's mobile number stands in for it.
VornAuthen::UserProfile VornAuthenOpt::accountProfile(const QString &account)
{
    constexpr int kMaxNicknameLength = 20;
    // Blanks are trimmed and collapsed before the cut, so they don't use up the 20 characters: "
    // a   b " becomes "a b".
    QString nickname = account.simplified().left(kMaxNicknameLength);
    return VornAuthen::UserProfile(nickname, QStringLiteral("13800138000"), defaultHeadPath());
}

void VornAuthenOpt::notifyUserDataChanged()
{
    emit cmdDataResponse(kUserDataChanged);
}

void VornAuthenOpt::notifyUserLeaving()
{
    emit userLeaving();
}

void VornAuthenOpt::setDisableSslVerify(bool disable)
{
    OutsideCallLog::append(QStringLiteral("VornAuthenOpt::setDisableSslVerify(%1)")
                               .arg(disable ? QStringLiteral("true") : QStringLiteral("false")));
    m_disableSslVerify = disable;
}

VornAuthen::UserInfo VornAuthenOpt::logUserInfo()
{
    return m_userInfo;
}

QList<VornAuthen::PermissionItem> VornAuthenOpt::getUserPermissions() const
{
    return m_permissions;
}

// The answer arrives on the event loop, as a server's would.
void VornAuthenOpt::queryPermission()
{
    OutsideCallLog::append(QStringLiteral("VornAuthenOpt::queryPermission"));
    // Set before the timer starts, so that a waitForFinshed called right after this sees a query
    // under way.
    m_permissionQueryPending = true;
    m_permissionQueryOk = false;
    QTimer::singleShot(0, this, [this] {
        // unInit or resetForTest may have dropped the query meanwhile. Of two queries made in a
        // row, the first timer answers and the second stops here.
        if (!m_permissionQueryPending)
            return;
        m_permissionQueryPending = false;
        // The answer is read now, not when the query was made, so a setPermissionAnswer in between
        // still counts. A failed query keeps the old permissions.
        m_permissionQueryOk = m_permissionAnswerOk;
        if (m_permissionAnswerOk)
            m_permissions = m_permissionAnswer;
    });
}

// Runs the event loop while waiting, since the answer comes from a timer on this same thread.
// Other slots can run during the call, so callers must expect state to change. With ms at 0 or
// below no events are processed and the present state is returned.
bool VornAuthenOpt::waitForFinshed(int ms)
{
    OutsideCallLog::append(QStringLiteral("VornAuthenOpt::waitForFinshed(%1)").arg(ms));
    const QDeadlineTimer deadline(qMax(0, ms));
    while (m_permissionQueryPending && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Both flags are needed: unInit also ends the pending state, but without a successful answer.
    return !m_permissionQueryPending && m_permissionQueryOk;
}

bool VornAuthenOpt::hasPermission(const QString &code) const
{
    for (const VornAuthen::PermissionItem &item : m_permissions) {
        if (item.code == code)
            return true;
    }
    return false;
}

VornAuthen::ProductInfo VornAuthenOpt::getCurrentProductID() const
{
    return m_product;
}

bool VornAuthenOpt::isLoginUserWithoutPoroduct() const
{
    // A guest or a signed-out user gives false, even though no product is set.
    return m_loginState == Account && m_product.id.isEmpty();
}

VornAuthen::ServiceBannerInfo VornAuthenOpt::getBannerInfoByType(const QString &type) const
{
    // An unknown type gives an empty banner, whose offersService() is false.
    return m_banners.value(type);
}

// The id is returned before commandFinished can be emitted, so a caller can store it and match the
// signal against it.
int VornAuthenOpt::queryUserProfile()
{
    OutsideCallLog::append(QStringLiteral("VornAuthenOpt::queryUserProfile"));
    const int id = nextCommandId();
    QTimer::singleShot(0, this, [this, id] {
        m_userProfile = m_profileAnswer;
        emit commandFinished(id, 0);
    });
    return id;
}

VornAuthen::UserProfile VornAuthenOpt::getUserProfile() const
{
    return m_userProfile;
}

int VornAuthenOpt::queryManualPc()
{
    OutsideCallLog::append(QStringLiteral("VornAuthenOpt::queryManualPc"));
    const int id = nextCommandId();
    QTimer::singleShot(0, this, [this, id] {
        m_manualPcUrl = m_manualPcAnswer;
        // An empty address is reported as error 1.
        emit commandFinished(id, m_manualPcUrl.isEmpty() ? 1 : 0);
    });
    return id;
}

QString VornAuthenOpt::getManualPcUrl() const
{
    return m_manualPcUrl;
}

void VornAuthenOpt::unInit()
{
    OutsideCallLog::append(QStringLiteral("VornAuthenOpt::unInit"));
    // Drops only a permission query; profile and manual queries already started still finish.
    m_permissionQueryPending = false;
}

void VornAuthenOpt::setLogUserInfo(const VornAuthen::UserInfo &info)
{
    m_userInfo = info;
}

// Both the current profile and what a later query fetches.
void VornAuthenOpt::setUserProfile(const VornAuthen::UserProfile &profile)
{
    m_userProfile = profile;
    m_profileAnswer = profile;
}

void VornAuthenOpt::setUserProfileUid(quint64 uid)
{
    m_userProfile.uid = uid;
    // The stored answer needs the id too, or the next queryUserProfile would bring the old one
    // back.
    m_profileAnswer.uid = uid;
}

void VornAuthenOpt::setLoginState(int state)
{
    m_loginState = state;
}

// Changes nothing visible until a queryPermission is answered; setUserPermissions takes effect at
// once.
void VornAuthenOpt::setPermissionAnswer(const QList<VornAuthen::PermissionItem> &items, bool ok)
{
    m_permissionAnswer = items;
    m_permissionAnswerOk = ok;
}

void VornAuthenOpt::setUserPermissions(const QList<VornAuthen::PermissionItem> &items)
{
    m_permissions = items;
}

void VornAuthenOpt::setCurrentProduct(const VornAuthen::ProductInfo &product)
{
    m_product = product;
}

void VornAuthenOpt::setBannerInfo(const QString &type, const VornAuthen::ServiceBannerInfo &banner)
{
    m_banners.insert(type, banner);
}

void VornAuthenOpt::setManualPcUrl(const QString &url)
{
    m_manualPcAnswer = url;
}

// Restores the initial values but lets the command ids run on, so an id from before the reset is
// not handed out again.
void VornAuthenOpt::resetForTest()
{
    m_loginState = NotLoggedIn;
    m_disableSslVerify = false;
    m_userInfo = {};
    m_userProfile = {};
    m_profileAnswer = {};
    m_permissions.clear();
    m_permissionAnswer.clear();
    m_permissionAnswerOk = true;
    m_permissionQueryPending = false;
    m_permissionQueryOk = false;
    m_product = {};
    m_banners.clear();
    m_manualPcUrl.clear();
    m_manualPcAnswer.clear();
}
