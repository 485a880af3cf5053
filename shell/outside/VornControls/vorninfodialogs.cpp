#include "vorninfodialogs.h"

#include "outsidecalllog.h"

namespace {
template<typename T>
T *&slot()
{
    static T *instance = nullptr;
    return instance;
}

template<typename T>
T *ensure()
{
    if (!slot<T>())
        slot<T>() = new T;
    return slot<T>();
}

template<typename T>
void release()
{
    delete slot<T>();
    slot<T>() = nullptr;
}
} // namespace

VornInfomationDlg *VornInfomationDlg::instance()
{
    return ensure<VornInfomationDlg>();
}

void VornInfomationDlg::releaseInstance()
{
    OutsideCallLog::append(QStringLiteral("VornInfomationDlg::releaseInstance"));
    release<VornInfomationDlg>();
}

VornInfoWebDlg *VornInfoWebDlg::instance()
{
    return ensure<VornInfoWebDlg>();
}

void VornInfoWebDlg::releaseInstance()
{
    OutsideCallLog::append(QStringLiteral("VornInfoWebDlg::releaseInstance"));
    release<VornInfoWebDlg>();
}

void VornInfoWebDlg::setInfo(const QString &stock, const QString &, int type)
{
    OutsideCallLog::append(QStringLiteral("VornInfoWebDlg::setInfo(%1,%2)").arg(stock).arg(type));
}

VornBannerDlg *VornBannerDlg::instance()
{
    return ensure<VornBannerDlg>();
}

void VornBannerDlg::releaseInstance()
{
    OutsideCallLog::append(QStringLiteral("VornBannerDlg::releaseInstance"));
    release<VornBannerDlg>();
}

void VornBannerDlg::setServiceBannerInfo(const VornAuthen::ServiceBannerInfo &banner, const QString &product)
{
    OutsideCallLog::append(QStringLiteral("VornBannerDlg::setServiceBannerInfo(%1,%2)").arg(banner.type, product));
    m_banner = banner;
}
