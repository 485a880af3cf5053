/*
 * Keeps one shared helper in a QPointer, so the getter returns null once that helper has been
 * destroyed.
 */
#include "searchheadsource.h"

#include "resource/resourcehelper.h"

#include <QPointer>

namespace Imx {

namespace {
QPointer<ResourceHelper> &current()
{
    static QPointer<ResourceHelper> helper;
    return helper;
}
} // namespace

void setSearchHeadHelper(ResourceHelper *helper)
{
    current() = helper;
}

ResourceHelper *searchHeadHelper()
{
    return current().data();
}

} // namespace Imx
