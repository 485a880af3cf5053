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
};

} // namespace VornAuthen
