#pragma once

#include "vorncontrols_global.h"
#include "authenrecords.h"

#include <QString>

// Information, information-web and banner dialogs: one each per process,
// created on first use, released by the exit procedure.
class VORNCONTROLS_EXPORT VornInfomationDlg
{
public:
    static VornInfomationDlg *instance();
    static void releaseInstance();
};

class VORNCONTROLS_EXPORT VornInfoWebDlg
{
public:
    static VornInfoWebDlg *instance();
    static void releaseInstance();
    void setInfo(const QString &stock, const QString &url, int type);
};

class VORNCONTROLS_EXPORT VornBannerDlg
{
public:
    static VornBannerDlg *instance();
    static void releaseInstance();
    void setServiceBannerInfo(const VornAuthen::ServiceBannerInfo &banner, const QString &product);
    VornAuthen::ServiceBannerInfo shownBanner() const { return m_banner; }

private:
    VornAuthen::ServiceBannerInfo m_banner;
};
