#pragma once

#include <QString>

namespace VornAuthen {

struct PermissionItem
{
    QString code;
};

// An empty id means the user holds no product.
struct ProductInfo
{
    QString id;
    QString name;
};

struct ServiceBannerInfo
{
    QString type;
    QString text;

    // Only these two kinds are shown to the user; any other type is a banner
    // the client has nothing to offer for.
    bool offersService() const
    {
        return type == QLatin1String("service_opening") || type == QLatin1String("service_upgrade");
    }
};

} // namespace VornAuthen
