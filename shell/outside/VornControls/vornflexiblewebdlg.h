#pragma once

#include "vorncontrols_global.h"
#include "basewidget.h"

class QLabel;
class QUrl;
class WebViewShell;

// A window that shows one web page: the page is drawn by the web program and
// embedded here through a WebViewShell, which carries the login token (the
// web program decides where the token may go). Escape closes the window,
// also while the page holds the keyboard.
class VORNCONTROLS_EXPORT VornFlexibleWebDlg : public BaseWidget
{
    Q_OBJECT

public:
    explicit VornFlexibleWebDlg(QWidget *parent = nullptr, const QString &path = QString());

    void createWg();
    // Only http and https addresses are loaded; anything else is refused
    // (false) and the window keeps what it showed. setPageInfo is the call
    // the program makes (recorded in the outside call log), loadPage the one
    // the library's own dialogs make.
    bool setPageInfo(const QString &title, const QString &url);
    bool loadPage(const QString &title, const QString &url);
    QString pageUrl() const { return m_url; }
    WebViewShell *webView() const { return m_view; }

    static bool isWebPage(const QUrl &url);
    // The address without its query (where a token travels), for screens and logs.
    static QString shownAddress(const QString &url);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void createView();

    QLabel *m_label = nullptr;
    WebViewShell *m_view = nullptr;
    QString m_url;
};
