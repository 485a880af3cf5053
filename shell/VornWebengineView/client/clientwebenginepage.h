#pragma once

#include "vornwebengineview_global.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>
#include <QWidget>

#include <vector>

class QAuthenticator;
class QWebChannel;

// The index of the first filter entry found in the URL text (case-insensitive;
// an empty entry matches everything), or -1.
VORNWEBENGINEVIEW_EXPORT int matchNavigationFilter(const QStringList &filter, const QString &url);

// The origin text "scheme://host:port" of a URL, with the default port filled
// in and scheme and host in lower case; empty for a URL without host.
VORNWEBENGINEVIEW_EXPORT QString urlOrigin(const QUrl &url);

// The login token goes only to https servers whose origin the configuration
// trusts, and only on page and frame loads that a trusted document (or the
// program itself) starts; no list means no server gets it. A document of an
// opaque origin (a sandboxed or data: frame) is reported with no initiator,
// like the program's own loads; so only a load the program marked counts as
// the program's, never an empty initiator alone. A trusted page's srcdoc,
// about:blank and blob: frames are of its own origin and count as the page.
//
// The engine follows a redirect with the headers of the first request. For a
// page or frame load it asks the page first (acceptNavigationRequest, where
// RedirectTokenGuard stops a load that leaves the trusted origins); for any
// other request (pictures, scripts, style sheets, fonts, media, beacons,
// event streams, keep-alive fetches, workers...) it sends the next hop before
// it asks this hook, so a token on such a request could reach whatever the
// trusted server redirects it to: no sub-resource ever carries the token.
// Plain fetch and XHR are asked about in time, but the hook sees them as the
// same kind as event streams and keep-alive fetches, so they go without it.
// A trusted page may still reach only the trusted origins and the listed
// resource origins; any other request of it is blocked, redirect hops
// included. Web sockets are never shown to the hook.
class VORNWEBENGINEVIEW_EXPORT ClientWebEngineUrlRequestInterceptor : public QWebEngineUrlRequestInterceptor
{
    Q_OBJECT
public:
    enum class Starter { Program, Page };

    explicit ClientWebEngineUrlRequestInterceptor(QObject *parent = nullptr);

    void setToken(const QString &token);
    QString token() const;
    void setTrustedOrigins(const QStringList &origins);
    // https origins a trusted page may load resources from, without the token.
    void setResourceOrigins(const QStringList &origins);
    // firstParty is the top document, initiator the document that started
    // the load; an empty initiator stands for the program only when the
    // program started the load. By default: the program loads url. Which
    // kinds of request may carry the token at all is tokenKind's answer.
    bool carriesToken(const QUrl &url, const QUrl &firstParty = QUrl(), const QUrl &initiator = QUrl(),
                      Starter starter = Starter::Program) const;
    // Whether a request of this kind may carry the token: page and frame
    // loads only, whose redirects the engine lets the page refuse before it
    // follows them.
    static bool tokenKind(QWebEngineUrlRequestInfo::ResourceType type);
    // Whether a request that is not a page load must be stopped: its top
    // document is trusted and its target neither trusted nor listed.
    bool blocksRequest(const QUrl &url, const QUrl &firstParty) const;
    // The url's origin trusts the token (https and listed).
    bool trustedOrigin(const QUrl &url) const;

    // A page load that no document started is left untouched, for the page's
    // own hook (PageLoadHook): only that one knows whose load it is.
    void interceptRequest(QWebEngineUrlRequestInfo &info) override;

    // The trusted origins: from the environment variable VORN_WEB_TRUSTED_ORIGINS
    // (comma-separated) when set, else the "trustedOrigins" array of the file.
    static QStringList loadTrustedOrigins(const QString &configFile);
    // The same for the resource origins: VORN_WEB_RESOURCE_ORIGINS, "resourceOrigins".
    static QStringList loadResourceOrigins(const QString &configFile);

    // The interceptor installed on the shared profile, for the pages that
    // must know where the token may go (GUI thread).
    static ClientWebEngineUrlRequestInterceptor *active();
    static void setActive(ClientWebEngineUrlRequestInterceptor *interceptor);

private:
    // The engine may call the hook on its own thread while "setToken" arrives
    // on the GUI thread.
    mutable QMutex m_mutex;
    QString m_token;
    QSet<QString> m_trusted;
    QSet<QString> m_resources;
};

// One page's own request hook. The engine asks it, on the GUI thread, only
// about what the shared hook left untouched: the page loads of this page that
// no document started, the program's among them. It holds the program's
// marks for this page alone, so one view's loads and redirects never touch
// another's.
class VORNWEBENGINEVIEW_EXPORT PageLoadHook : public QWebEngineUrlRequestInterceptor
{
    Q_OBJECT
public:
    explicit PageLoadHook(QObject *parent = nullptr);

    // The program is about to load url in this page: the next fresh page
    // load of that origin is the program's. A mark that no request takes
    // lapses after a few seconds. Only trusted origins are marked.
    void markProgramLoad(const QUrl &url);
    void clearProgramLoads();
    // Whether a page load of url is one the program marked: a fresh GET
    // (typed, as only the program's loads are; never a reload, a history
    // entry or a form), which takes the mark.
    bool takeProgramLoad(const QUrl &url, QWebEngineUrlRequestInfo::NavigationType type, const QByteArray &method);

    void interceptRequest(QWebEngineUrlRequestInfo &info) override;

private:
    // origin -> the monotonic times (ms) until which each mark holds
    QHash<QString, QList<qint64>> m_marks;
};

// The object the page's scripts see under the channel name.
class VORNWEBENGINEVIEW_EXPORT ClientWebMessageHander : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY sendText)
public:
    explicit ClientWebMessageHander(QObject *parent = nullptr);
    QString text() const { return m_text; }
    void setText(const QString &text);
    void sendToPage(const QString &text);

signals:
    void sendText(const QString &text);
    void webChannelCall(const QString &json);

public slots:
    void infoMessageCallback(const QString &json);

private:
    QString m_text;
};

// The engine follows a redirect with the headers of the first request, the
// token among them: the request hook is asked again for the new address, but
// a header once set cannot be taken off. So a page load that may carry the
// token and is sent on to a place that may not have it is stopped there and
// started afresh, without the token. A frame redirect that leaves the trusted
// origins is stopped while any frame of the page may have been sent to a
// trusted origin: which frame and which document a redirect belongs to is
// not told, and the frames of a document the window is leaving go on until
// the next one has committed, which no signal tells either.
class VORNWEBENGINEVIEW_EXPORT RedirectTokenGuard
{
public:
    // hook: the page's own, whose program marks a refused redirect clears.
    explicit RedirectTokenGuard(PageLoadHook *hook = nullptr);
    // False when the navigation must not go on as it is; the fresh load is
    // then already under way.
    bool accept(QWebEnginePage *page, const QUrl &url, QWebEnginePage::NavigationType type, bool isMainFrame);
    // The page's load has ended (ok: its document loaded whole).
    void noteLoadFinished(QWebEnginePage *page, bool ok);

private:
    PageLoadHook *m_hook = nullptr;
    bool m_mainLoadMayCarryToken = false;
    // A frame load of this page went to a trusted origin since an untrusted
    // document last loaded whole: by then the frames of the documents
    // before it are gone (they go when it commits, before its load ends).
    bool m_framesMayCarryToken = false;
};

class VORNWEBENGINEVIEW_EXPORT ClientWebEnginePage : public QWebEnginePage
{
    Q_OBJECT
public:
    ClientWebEnginePage(QWebEngineProfile *profile, QObject *parent = nullptr);
    ~ClientWebEnginePage() override;

    void initWebChannel(const QString &channelName);
    void sendMessageToChannel(const QString &text);
    void setNavigationFilterList(const QStringList &filter);
    // The page's own request hook, which holds the program's marks for it.
    PageLoadHook *loadHook() const { return m_loadHook; }
    RedirectTokenGuard &redirectGuard() { return m_redirectGuard; }

signals:
    void signalNavigationRequest(const QString &url, int type, bool isMainFrame, const QString &filter);
    // The top document is going to url (type: a NavigationType); the
    // navigation passed the filter and the redirect guard.
    void mainFrameNavigates(const QUrl &url, int type);
    void webChannelCall(const QString &json);

public slots:
    void handleAuthenticationRequired(const QUrl &requestUrl, QAuthenticator *auth);
    void handleProxyAuthenticationRequired(const QUrl &requestUrl, QAuthenticator *auth,
                                           const QString &proxyHost);

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;

private:
    QStringList m_filter;
    PageLoadHook *m_loadHook = nullptr;
    RedirectTokenGuard m_redirectGuard;
    QWebChannel *m_channel = nullptr;
    ClientWebMessageHander *m_handler = nullptr;
    QString m_channelName;
};

class ClientWebPopupWindow;

// The page of a pop-up: the engine's own, but its loads keep the token where
// it belongs as well.
class VORNWEBENGINEVIEW_EXPORT PopWebPage : public QWebEnginePage
{
    Q_OBJECT
public:
    explicit PopWebPage(QWebEngineProfile *profile, QObject *parent = nullptr);

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;

private:
    PageLoadHook *m_loadHook = nullptr;
    RedirectTokenGuard m_redirectGuard;
};

class VORNWEBENGINEVIEW_EXPORT PopWebView : public QWebEngineView
{
    Q_OBJECT
public:
    explicit PopWebView(QWidget *parent = nullptr);
    ~PopWebView() override;
    // Whether page is this view's or that of a pop-up it opened, at any depth.
    bool holdsPage(const QWebEnginePage *page) const;

protected:
    QWebEngineView *createWindow(QWebEnginePage::WebWindowType type) override;

private:
    std::vector<ClientWebPopupWindow *> m_popups;
};

class VORNWEBENGINEVIEW_EXPORT ClientWebPopupWindow : public QWidget
{
    Q_OBJECT
public:
    ClientWebPopupWindow(QWidget *parent, std::vector<ClientWebPopupWindow *> *openerList,
                         const QString &token, const QString &second);
    ~ClientWebPopupWindow() override;
    QWebEngineView *webView() const { return m_view; }
    bool holdsPage(const QWebEnginePage *page) const;
    // Whether one of popups holds page, at any depth.
    static bool anyHolds(const std::vector<ClientWebPopupWindow *> &popups, const QWebEnginePage *page);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    PopWebView *m_view = nullptr;
    std::vector<ClientWebPopupWindow *> *m_openerList = nullptr;
};
