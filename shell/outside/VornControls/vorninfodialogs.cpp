/*
 * Keeps one lazily made instance of each dialog class, two of which open pages in a window of
 * their own. releaseInstance() deletes the instance, and a later instance() call makes a fresh
 * one. setInfo and a banner that offers a service both go through showPage, which checks the
 * address, makes and places a window if there is none, loads the page and brings the window to the
 * front.
 */
#include "vorninfodialogs.h"

#include "outsidecalllog.h"
#include "publicfuncs/publicfuncs.h"
#include "vornflexiblewebdlg.h"

#include <QApplication>
#include <QScreen>
#include <QUrl>

namespace {
template<typename T>
T *&slot()
{
    // Each T gets its own static pointer; handing out a reference lets ensure() and release()
    // overwrite it.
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

// A new page window opens over the middle of the program's main window (or
// of the screen without one), inside the screen, never over a corner.
void placeNewWindow(QWidget *window)
{
    QRect over;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w != window && w->isVisible() && w->objectName() == QLatin1String("VornMainWnd"))
            over = w->frameGeometry();
    }
    // screenAt() gives null when the centre lies on no screen, as with a main window dragged
    // mostly out of view.
    const QScreen *screen = QGuiApplication::screenAt(over.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    if (over.isNull())
        over = area;
    const QRect placed = publicfuncs::centredOver(over, area, window->size());
    window->resize(placed.size());
    window->move(placed.topLeft());
}

// Loads the page into the window (made on first use) and brings it up.
void showPage(QPointer<VornFlexibleWebDlg> &window, const QString &title, const QString &url)
{
    // Checked before the window is made, so a refused address leaves no empty window behind.
    if (!VornFlexibleWebDlg::isWebPage(QUrl(url, QUrl::StrictMode)))
        return;
    // The QPointer reads null again once the window is deleted, so the page after closePage() gets
    // a new one.
    if (!window) {
        window = new VornFlexibleWebDlg(nullptr);
        // Must precede the placing: it sets the 900 by 640 size that placeNewWindow() centres.
        window->createWg();
        placeNewWindow(window);
    }
    if (!window->loadPage(title, url))
        return;
    window->showNormal();
    window->raise();
    window->activateWindow();
}

template<typename T>
void release()
{
    // Deleting null does nothing, so releasing a dialog that was never used is fine.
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

VornInfoWebDlg::~VornInfoWebDlg()
{
    // The window is made without a parent, so this object has to delete it.
    delete m_window;
}

VornFlexibleWebDlg *VornInfoWebDlg::window() const
{
    return m_window;
}

void VornInfoWebDlg::closePage()
{
    delete m_window;
}

void VornInfoWebDlg::setInfo(const QString &stock, const QString &url, int type)
{
    OutsideCallLog::append(QStringLiteral("VornInfoWebDlg::setInfo(%1,%2)").arg(stock).arg(type));
    m_type = type;
    showPage(m_window, stock.isEmpty() ? QStringLiteral("资讯") : QStringLiteral("资讯 - %1").arg(stock), url);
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
    // Kept even for a banner that offers no service and opens no page.
    m_banner = banner;
    if (banner.offersService())
        showPage(m_window, product.isEmpty() ? QStringLiteral("服务") : QStringLiteral("%1 - 服务").arg(product), banner.text);
}

VornFlexibleWebDlg *VornBannerDlg::window() const
{
    return m_window;
}

void VornBannerDlg::closePage()
{
    m_banner = VornAuthen::ServiceBannerInfo();
    delete m_window;
}

VornBannerDlg::~VornBannerDlg()
{
    delete m_window;
}
