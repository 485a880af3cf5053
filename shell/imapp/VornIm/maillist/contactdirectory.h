#pragma once

// The contact records the contacts and label pages read: the whole contact
// list in the cache's order, the same records by uid, local head-image paths
// and the shared head-image downloader. Kept behind this one small class so
// that the pages do not depend on how the chat cache stores them; the cache
// fills it when the chat data is loaded. GUI thread only.

#include "records/innercustomer.h"
#include "vornim_global.h"

#include <QMap>
#include <QString>
#include <QVector>

#include <functional>

class ResourceHelper;

namespace Imx {

class VORNIM_EXPORT ContactDirectory
{
public:
    using HeadIconLookup = std::function<QString(quint64 uid)>;

    static QVector<InnerCustomer> getMailListVec();
    static QMap<quint64, InnerCustomer> getMailListMap();
    static void setMailList(const QVector<InnerCustomer> &contacts);

    // The local head-image path of a contact; empty when none is known.
    static QString getUserHeadIcon(quint64 uid);
    static void setHeadIconLookup(HeadIconLookup lookup);

    // The downloader of head images; created on first use.
    static ResourceHelper *getResourceHelper();
    static void cancle(unsigned int reqId);

    // The logged-in user's id, as the chat-time request asks for it.
    static quint64 loggedInUserId();
};

} // namespace Imx
