/*
 * Holds the process-wide contact list behind static functions, once in list order and once keyed
 * by uid. setMailList replaces both together, and the getters return values rather than references
 * into the store.
 */
#include "maillist/contactdirectory.h"

#include "resource/resourcehelper.h"
#include "vornauthenopt.h"

namespace Imx {

namespace {

struct Store
{
    QVector<InnerCustomer> vec;
    QMap<quint64, InnerCustomer> map;
    ContactDirectory::HeadIconLookup headLookup;
    ResourceHelper *helper = nullptr;
};

// A function-local static is built on the first call, so other static objects may use it whatever
// their initialisation order.
Store &store()
{
    static Store s;
    return s;
}

} // namespace

QVector<InnerCustomer> ContactDirectory::getMailListVec()
{
    return store().vec;
}

QMap<quint64, InnerCustomer> ContactDirectory::getMailListMap()
{
    return store().map;
}

void ContactDirectory::setMailList(const QVector<InnerCustomer> &contacts)
{
    Store &s = store();
    s.vec = contacts;
    s.map.clear();
    // If a uid occurs twice, the map keeps the later record while the vector keeps both.
    for (const InnerCustomer &c : contacts)
        s.map.insert(c.customer.userinfo.uid, c);
}

QString ContactDirectory::getUserHeadIcon(quint64 uid)
{
    const Store &s = store();
    // An installed lookup has the final word, even when it returns an empty path; the contact's
    // url is consulted only without one.
    if (s.headLookup)
        return s.headLookup(uid);
    if (!s.helper)
        return QString();
    const auto it = s.map.constFind(uid);
    if (it == s.map.constEnd() || it->customer.userinfo.url.empty())
        return QString();
    return s.helper->getFileByUrl(QString::fromStdString(it->customer.userinfo.url));
}

void ContactDirectory::setHeadIconLookup(HeadIconLookup lookup)
{
    store().headLookup = std::move(lookup);
}

ResourceHelper *ContactDirectory::getResourceHelper()
{
    Store &s = store();
    if (!s.helper) {
        // Lives as long as the process, like the chat cache that owns it.
        s.helper = new ResourceHelper;
        s.helper->init();
    }
    return s.helper;
}

void ContactDirectory::cancle(unsigned int reqId)
{
    // This value stands for no request, and returning early also avoids creating the downloader
    // just to cancel nothing.
    if (reqId == 0xFFFFFFFFu)
        return;
    getResourceHelper()->canlce(reqId);
}

quint64 ContactDirectory::loggedInUserId()
{
    return VornAuthenOpt::instance()->logUserInfo().userId;
}

} // namespace Imx
