#pragma once

#include "vorncontrols_global.h"
#include "authenrecords.h"

#include <QPointer>
#include <QString>

class VornFlexibleWebDlg;

// Information, information-web and banner dialogs: one each per process,
// created on first use, released by the exit procedure.
class VORNCONTROLS_EXPORT VornInfomationDlg
{
public:
    static VornInfomationDlg *instance();
    static void releaseInstance();
};

// Opens an information page (of a stock, or of a notice when the stock is
// empty) in its web window; only http and https addresses are opened.
class VORNCONTROLS_EXPORT VornInfoWebDlg
{
public:
    ~VornInfoWebDlg();
    static VornInfoWebDlg *instance();
    static void releaseInstance();
    void setInfo(const QString &stock, const QString &url, int type);

    // The window of the last page opened; null before the first.
    VornFlexibleWebDlg *window() const;
    int infoType() const { return m_type; }
    // Closes the window and lets its page go; the next page opens a new one.
    void closePage();

private:
    QPointer<VornFlexibleWebDlg> m_window;
    int m_type = 0;
};

// Shows a service banner; a banner whose text is a web address opens that
// page in its web window.
class VORNCONTROLS_EXPORT VornBannerDlg
{
public:
    ~VornBannerDlg();
    static VornBannerDlg *instance();
    static void releaseInstance();
    void setServiceBannerInfo(const VornAuthen::ServiceBannerInfo &banner, const QString &product);
    VornAuthen::ServiceBannerInfo shownBanner() const { return m_banner; }
    VornFlexibleWebDlg *window() const;
    // Closes the window and lets its page go; the next banner opens a new one.
    void closePage();

private:
    VornAuthen::ServiceBannerInfo m_banner;
    QPointer<VornFlexibleWebDlg> m_window;
};
