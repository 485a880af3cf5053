#include "client/clientwebenginepage.h"

#include <QAuthenticator>
#include <QDebug>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFile>
#include <QGridLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMutexLocker>
#include <QPointer>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEngineHistory>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInfo>

#include <algorithm>

int matchNavigationFilter(const QStringList &filter, const QString &url)
{
    for (int i = 0; i < filter.size(); ++i) {
        if (url.contains(filter.at(i), Qt::CaseInsensitive))
            return i;
    }
    return -1;
}

QString urlOrigin(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return {};
    const QString scheme = url.scheme().toLower();
    int defaultPort = -1;
    if (scheme == QLatin1String("https"))
        defaultPort = 443;
    else if (scheme == QLatin1String("http"))
        defaultPort = 80;
    return QStringLiteral("%1://%2:%3").arg(scheme, url.host().toLower()).arg(url.port(defaultPort));
}

ClientWebEngineUrlRequestInterceptor::ClientWebEngineUrlRequestInterceptor(QObject *parent)
    : QWebEngineUrlRequestInterceptor(parent)
{
}

void ClientWebEngineUrlRequestInterceptor::setToken(const QString &token)
{
    QMutexLocker lock(&m_mutex);
    m_token = token;
}

QString ClientWebEngineUrlRequestInterceptor::token() const
{
    QMutexLocker lock(&m_mutex);
    return m_token;
}

namespace {
// A program mark not taken by a request within this time is dropped: a load
// the navigation filter refused never asks for anything.
constexpr qint64 kProgramMarkMs = 10000;

QSet<QString> httpsOrigins(const QStringList &origins)
{
    QSet<QString> out;
    for (const QString &origin : origins) {
        const QUrl url(origin.trimmed());
        // Only https origins can be listed: the token must never travel in
        // clear, and a redirect may take it to a listed resource origin.
        if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0) {
            const QString text = urlOrigin(url);
            if (!text.isEmpty())
                out.insert(text);
        }
    }
    return out;
}

// The origin a request goes to, a web socket counted as its http twin; empty
// for what does not leave the machine (data:, blob:, the program's own schemes).
QString networkOrigin(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    QUrl same = url;
    if (scheme == QLatin1String("wss"))
        same.setScheme(QStringLiteral("https"));
    else if (scheme == QLatin1String("ws"))
        same.setScheme(QStringLiteral("http"));
    else if (scheme != QLatin1String("https") && scheme != QLatin1String("http") && scheme != QLatin1String("ftp"))
        return {};
    const QString origin = urlOrigin(same);
    // A network URL without a host is not ours to let through.
    return origin.isEmpty() ? QStringLiteral("invalid:") : origin;
}

// Program marks whose time has run out go.
void dropLapsed(QList<qint64> &marks, qint64 now)
{
    marks.erase(std::remove_if(marks.begin(), marks.end(), [now](qint64 until) { return until < now; }), marks.end());
}

// An address that names no document of its own: nothing yet, or a blank page.
bool blankAddress(const QUrl &url)
{
    return url.isEmpty() || url.toString(QUrl::RemoveQuery | QUrl::RemoveFragment) == QLatin1String("about:blank");
}

qint64 monotonicMs()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}
} // namespace

void ClientWebEngineUrlRequestInterceptor::setTrustedOrigins(const QStringList &origins)
{
    const QSet<QString> trusted = httpsOrigins(origins);
    QMutexLocker lock(&m_mutex);
    m_trusted = trusted;
}

void ClientWebEngineUrlRequestInterceptor::setResourceOrigins(const QStringList &origins)
{
    const QSet<QString> resources = httpsOrigins(origins);
    QMutexLocker lock(&m_mutex);
    m_resources = resources;
}

bool ClientWebEngineUrlRequestInterceptor::trustedOrigin(const QUrl &url) const
{
    if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0)
        return false;
    const QString origin = urlOrigin(url);
    QMutexLocker lock(&m_mutex);
    return !origin.isEmpty() && m_trusted.contains(origin);
}

bool ClientWebEngineUrlRequestInterceptor::carriesToken(const QUrl &url, const QUrl &firstParty,
                                                        const QUrl &initiator, Starter starter) const
{
    if (!trustedOrigin(url))
        return false;
    // A window that has shown nothing yet has no top document of its own.
    const bool noTopDocument = firstParty.isEmpty()
        || firstParty.toString(QUrl::RemoveQuery | QUrl::RemoveFragment) == QLatin1String("about:blank");
    if (!noTopDocument && !trustedOrigin(firstParty))
        return false;
    if (initiator.isEmpty())
        return starter == Starter::Program;
    return trustedOrigin(initiator);
}

bool ClientWebEngineUrlRequestInterceptor::blocksRequest(const QUrl &url, const QUrl &firstParty) const
{
    if (!trustedOrigin(firstParty))
        return false;
    const QString target = networkOrigin(url);
    if (target.isEmpty())
        return false;
    QMutexLocker lock(&m_mutex);
    return !m_trusted.contains(target) && !m_resources.contains(target);
}

bool ClientWebEngineUrlRequestInterceptor::tokenKind(QWebEngineUrlRequestInfo::ResourceType type)
{
    return type == QWebEngineUrlRequestInfo::ResourceTypeMainFrame
        || type == QWebEngineUrlRequestInfo::ResourceTypeSubFrame;
}

void ClientWebEngineUrlRequestInterceptor::interceptRequest(QWebEngineUrlRequestInfo &info)
{
    const QUrl url = info.requestUrl();
    const QWebEngineUrlRequestInfo::ResourceType type = info.resourceType();
    // A page load becomes the top document itself: what the window showed
    // before does not matter, only who started the load.
    const bool pageLoad = type == QWebEngineUrlRequestInfo::ResourceTypeMainFrame;
    if (!pageLoad && blocksRequest(url, info.firstPartyUrl())) {
        qDebug() << "ClientWebEngineUrlRequestInterceptor::interceptRequest"
                 << "a trusted page's request outside the trusted and resource origins; blocked:"
                 << url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo | QUrl::RemoveFragment | QUrl::RemovePath);
        info.block(true);
        return;
    }
    // No document started it: the program's load or an opaque document's.
    // The engine asks the page's own hook only about a request left as it
    // came, and that hook alone knows the program's marks for its page.
    if (pageLoad && info.initiator().isEmpty())
        return;
    if (tokenKind(type) && carriesToken(url, pageLoad ? QUrl() : info.firstPartyUrl(), info.initiator(), Starter::Page))
        info.setHttpHeader("token", token().toUtf8());
    info.setHttpHeader("Accept-Encoding", "gzip");
}

PageLoadHook::PageLoadHook(QObject *parent)
    : QWebEngineUrlRequestInterceptor(parent)
{
}

void PageLoadHook::markProgramLoad(const QUrl &url)
{
    const ClientWebEngineUrlRequestInterceptor *shared = ClientWebEngineUrlRequestInterceptor::active();
    if (!shared || !shared->trustedOrigin(url))
        return;
    const qint64 now = monotonicMs();
    QList<qint64> &marks = m_marks[urlOrigin(url)];
    dropLapsed(marks, now);
    marks.append(now + kProgramMarkMs);
}

void PageLoadHook::clearProgramLoads()
{
    m_marks.clear();
}

bool PageLoadHook::takeProgramLoad(const QUrl &url, QWebEngineUrlRequestInfo::NavigationType type,
                                   const QByteArray &method)
{
    if (type != QWebEngineUrlRequestInfo::NavigationTypeTyped || method != "GET")
        return false;
    auto it = m_marks.find(urlOrigin(url));
    if (it == m_marks.end())
        return false;
    QList<qint64> &marks = it.value();
    dropLapsed(marks, monotonicMs());
    const bool taken = !marks.isEmpty();
    if (taken)
        marks.removeFirst();
    if (marks.isEmpty())
        m_marks.erase(it);
    return taken;
}

void PageLoadHook::interceptRequest(QWebEngineUrlRequestInfo &info)
{
    // Everything else is the shared hook's, which has already decided.
    if (info.resourceType() != QWebEngineUrlRequestInfo::ResourceTypeMainFrame || !info.initiator().isEmpty())
        return;
    const QUrl url = info.requestUrl();
    const ClientWebEngineUrlRequestInterceptor *shared = ClientWebEngineUrlRequestInterceptor::active();
    using Starter = ClientWebEngineUrlRequestInterceptor::Starter;
    if (shared && takeProgramLoad(url, info.navigationType(), info.requestMethod())
        && shared->carriesToken(url, QUrl(), QUrl(), Starter::Program))
        info.setHttpHeader("token", shared->token().toUtf8());
    info.setHttpHeader("Accept-Encoding", "gzip");
}

namespace {
QPointer<ClientWebEngineUrlRequestInterceptor> &activeInterceptor()
{
    static QPointer<ClientWebEngineUrlRequestInterceptor> active;
    return active;
}
} // namespace

ClientWebEngineUrlRequestInterceptor *ClientWebEngineUrlRequestInterceptor::active()
{
    return activeInterceptor().data();
}

void ClientWebEngineUrlRequestInterceptor::setActive(ClientWebEngineUrlRequestInterceptor *interceptor)
{
    activeInterceptor() = interceptor;
}

RedirectTokenGuard::RedirectTokenGuard(PageLoadHook *hook)
    : m_hook(hook)
{
}

void RedirectTokenGuard::noteLoadFinished(QWebEnginePage *page, bool ok)
{
    ClientWebEngineUrlRequestInterceptor *interceptor = ClientWebEngineUrlRequestInterceptor::active();
    if (!page || !interceptor || !ok)
        return;
    // An aborted load may leave the document before it, frames and all; a
    // blank window may hold frames a trusted opener put there.
    const QUrl shown = page->url();
    if (!blankAddress(shown) && !interceptor->trustedOrigin(shown)
        && !interceptor->trustedOrigin(page->history()->currentItem().url()))
        m_framesMayCarryToken = false;
}

bool RedirectTokenGuard::accept(QWebEnginePage *page, const QUrl &url, QWebEnginePage::NavigationType type,
                                bool isMainFrame)
{
    ClientWebEngineUrlRequestInterceptor *interceptor = ClientWebEngineUrlRequestInterceptor::active();
    if (!page || !interceptor)
        return true;
    if (!isMainFrame) {
        if (interceptor->trustedOrigin(url)) {
            // Such a frame load may carry the token, and so may whatever a
            // trusted server sends it on to.
            m_framesMayCarryToken = true;
            return true;
        }
        // A frame sent somewhere that no request goes (blob:, data:, about:)
        // takes no header with it; nor does one that is not a redirect.
        if (type != QWebEnginePage::NavigationTypeRedirect || networkOrigin(url).isEmpty())
            return true;
        // No frame of this page has been sent to a trusted origin since an
        // untrusted document last loaded: a page script that sets a frame
        // while it loads (reported as a redirect) involves no token.
        if (!m_framesMayCarryToken)
            return true;
        qDebug() << "RedirectTokenGuard::accept" << "frame redirect leaves the trusted origins; refused:"
                 << url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo | QUrl::RemoveFragment);
        return false;
    }
    if (type != QWebEnginePage::NavigationTypeRedirect) {
        // Whether its first request may have got the token; the hook alone
        // knows for sure, so this errs on the side of starting afresh.
        m_mainLoadMayCarryToken = interceptor->trustedOrigin(url);
        return true;
    }
    if (!m_mainLoadMayCarryToken || interceptor->trustedOrigin(url))
        return true;
    qDebug() << "RedirectTokenGuard::accept" << "redirect leaves the trusted origins; loaded afresh:"
             << url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo | QUrl::RemoveFragment);
    m_mainLoadMayCarryToken = false;
    // The fresh load is not the program's: wherever it is sent on, no mark
    // the program left in this page may give it the token. Other pages'
    // marks are theirs.
    if (m_hook)
        m_hook->clearProgramLoads();
    QPointer<QWebEnginePage> guarded(page);
    QTimer::singleShot(0, page, [guarded, url] {
        if (guarded)
            guarded->load(url);
    });
    return false;
}

namespace {
QStringList loadOrigins(const QString &configFile, const char *variable, const QString &key)
{
    const QByteArray env = qgetenv(variable);
    if (!env.isNull())
        return QString::fromUtf8(env).split(QLatin1Char(','), Qt::SkipEmptyParts);
    QFile file(configFile);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        qWarning() << "web origins: unreadable" << configFile << error.errorString();
        return {};
    }
    QStringList origins;
    for (const QJsonValue &value : doc.object().value(key).toArray()) {
        if (value.isString())
            origins << value.toString();
    }
    return origins;
}
} // namespace

QStringList ClientWebEngineUrlRequestInterceptor::loadTrustedOrigins(const QString &configFile)
{
    return loadOrigins(configFile, "VORN_WEB_TRUSTED_ORIGINS", QStringLiteral("trustedOrigins"));
}

QStringList ClientWebEngineUrlRequestInterceptor::loadResourceOrigins(const QString &configFile)
{
    return loadOrigins(configFile, "VORN_WEB_RESOURCE_ORIGINS", QStringLiteral("resourceOrigins"));
}

ClientWebMessageHander::ClientWebMessageHander(QObject *parent)
    : QObject(parent)
{
}

void ClientWebMessageHander::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    emit sendText(m_text);
}

void ClientWebMessageHander::sendToPage(const QString &text)
{
    m_text = text;
    emit sendText(m_text);
}

void ClientWebMessageHander::infoMessageCallback(const QString &json)
{
    if (json.isEmpty())
        return;
    emit webChannelCall(json);
}

namespace {
// What the guard must see of the page's loads.
template <typename Page>
void watchLoads(Page *page, RedirectTokenGuard &guard)
{
    QObject::connect(page, &QWebEnginePage::loadFinished, page,
                     [page, &guard](bool ok) { guard.noteLoadFinished(page, ok); });
}
} // namespace

ClientWebEnginePage::ClientWebEnginePage(QWebEngineProfile *profile, QObject *parent)
    : QWebEnginePage(profile, parent)
    , m_loadHook(new PageLoadHook(this))
    , m_redirectGuard(m_loadHook)
{
    setUrlRequestInterceptor(m_loadHook);
    watchLoads(this, m_redirectGuard);
}

ClientWebEnginePage::~ClientWebEnginePage()
{
    setUrlRequestInterceptor(nullptr);
    if (m_channel) {
        setWebChannel(nullptr);
        m_channel->deregisterObject(m_handler);
        m_channel->deleteLater();
    }
}

void ClientWebEnginePage::initWebChannel(const QString &channelName)
{
    if (m_channel)
        return;
    m_channel = new QWebChannel(this);
    m_handler = new ClientWebMessageHander(m_channel);
    connect(m_handler, &ClientWebMessageHander::webChannelCall, this, &ClientWebEnginePage::webChannelCall);
    m_channel->registerObject(channelName, m_handler);
    m_channelName = channelName;
    setWebChannel(m_channel);
}

void ClientWebEnginePage::sendMessageToChannel(const QString &text)
{
    if (m_handler)
        m_handler->sendToPage(text);
}

void ClientWebEnginePage::setNavigationFilterList(const QStringList &filter)
{
    m_filter = filter;
}

bool ClientWebEnginePage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    const QString text = url.toString();
    const int index = matchNavigationFilter(m_filter, text);
    if (index >= 0) {
        emit signalNavigationRequest(text, static_cast<int>(type), isMainFrame, m_filter.at(index));
        return false;
    }
    if (!m_redirectGuard.accept(this, url, type, isMainFrame))
        return false;
    if (!QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame))
        return false;
    if (isMainFrame)
        emit mainFrameNavigates(url, static_cast<int>(type));
    return true;
}

PopWebPage::PopWebPage(QWebEngineProfile *profile, QObject *parent)
    : QWebEnginePage(profile, parent)
    , m_loadHook(new PageLoadHook(this))
    , m_redirectGuard(m_loadHook)
{
    // No program load is ever marked here; the hook only answers for the
    // loads that no document started.
    setUrlRequestInterceptor(m_loadHook);
    watchLoads(this, m_redirectGuard);
}

bool PopWebPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    if (!m_redirectGuard.accept(this, url, type, isMainFrame))
        return false;
    return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
}

namespace {
enum class SignIn { Given, Cancelled, Gone };

// The sign-in form; the page leaves it unconnected, so no page can pop it up.
// Its modal loop keeps serving the link, so its parent may be deleted while
// it runs: the dialog lives on the heap and is watched.
SignIn askCredentials(QWidget *parent, const QString &info, QString *user, QString *password)
{
    QPointer<QDialog> guard = new QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    QDialog &dialog = *guard;
    dialog.setAttribute(Qt::WA_DeleteOnClose, false);
    dialog.resize(399, 148);
    dialog.setWindowTitle(QObject::tr("Authentication Required"));
    auto *grid = new QGridLayout(&dialog);
    grid->setObjectName(QStringLiteral("gridLayout"));
    auto *icon = new QLabel(&dialog);
    icon->setObjectName(QStringLiteral("m_iconLabel"));
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(dialog.style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
    auto *infoLabel = new QLabel(info, &dialog);
    infoLabel->setObjectName(QStringLiteral("m_infoLabel"));
    infoLabel->setWordWrap(true);
    auto *userEdit = new QLineEdit(&dialog);
    userEdit->setObjectName(QStringLiteral("m_userNameLineEdit"));
    auto *passwordEdit = new QLineEdit(&dialog);
    passwordEdit->setObjectName(QStringLiteral("m_passwordLineEdit"));
    passwordEdit->setEchoMode(QLineEdit::Password);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    grid->addWidget(icon, 0, 0);
    grid->addWidget(infoLabel, 0, 1);
    grid->addWidget(new QLabel(QObject::tr("Username:"), &dialog), 1, 0);
    grid->addWidget(userEdit, 1, 1);
    grid->addWidget(new QLabel(QObject::tr("Password:"), &dialog), 2, 0);
    grid->addWidget(passwordEdit, 2, 1);
    grid->addWidget(buttons, 3, 0, 1, 2);
    const int result = dialog.exec();
    if (!guard)
        return SignIn::Gone;
    const SignIn answer = result == QDialog::Accepted ? SignIn::Given : SignIn::Cancelled;
    if (answer == SignIn::Given) {
        *user = userEdit->text();
        *password = passwordEdit->text();
    }
    delete guard.data();
    return answer;
}
} // namespace

void ClientWebEnginePage::handleAuthenticationRequired(const QUrl &requestUrl, QAuthenticator *auth)
{
    const QString info = tr("Enter username and password for \"%1\" at %2")
                             .arg(auth->realm().toHtmlEscaped(), requestUrl.toString().toHtmlEscaped());
    QString user, password;
    // With the window gone the page and its request went too: nothing to answer.
    const SignIn answer = askCredentials(view() ? view()->window() : nullptr, info, &user, &password);
    if (answer == SignIn::Given) {
        auth->setUser(user);
        auth->setPassword(password);
    } else if (answer == SignIn::Cancelled) {
        *auth = QAuthenticator();
    }
}

void ClientWebEnginePage::handleProxyAuthenticationRequired(const QUrl &, QAuthenticator *auth,
                                                            const QString &proxyHost)
{
    const QString info = tr("Connect to proxy \"%1\" using:").arg(proxyHost.toHtmlEscaped());
    QString user, password;
    const SignIn answer = askCredentials(view() ? view()->window() : nullptr, info, &user, &password);
    if (answer == SignIn::Given) {
        auth->setUser(user);
        auth->setPassword(password);
    } else if (answer == SignIn::Cancelled) {
        *auth = QAuthenticator();
    }
}

PopWebView::PopWebView(QWidget *parent)
    : QWebEngineView(parent)
{
    setPage(new PopWebPage(QWebEngineProfile::defaultProfile(), this));
}

PopWebView::~PopWebView()
{
    const auto popups = m_popups;
    m_popups.clear();
    for (ClientWebPopupWindow *popup : popups)
        delete popup;
}

bool PopWebView::holdsPage(const QWebEnginePage *page) const
{
    return page && (page == this->page() || ClientWebPopupWindow::anyHolds(m_popups, page));
}

bool ClientWebPopupWindow::holdsPage(const QWebEnginePage *page) const
{
    return m_view && m_view->holdsPage(page);
}

bool ClientWebPopupWindow::anyHolds(const std::vector<ClientWebPopupWindow *> &popups, const QWebEnginePage *page)
{
    return std::any_of(popups.cbegin(), popups.cend(),
                       [page](const ClientWebPopupWindow *popup) { return popup->holdsPage(page); });
}

QWebEngineView *PopWebView::createWindow(QWebEnginePage::WebWindowType type)
{
    if (type != QWebEnginePage::WebBrowserTab)
        return this;
    auto *popup = new ClientWebPopupWindow(nullptr, &m_popups, QString(), QString());
    popup->show();
    return popup->webView();
}

ClientWebPopupWindow::ClientWebPopupWindow(QWidget *parent, std::vector<ClientWebPopupWindow *> *openerList,
                                           const QString &, const QString &)
    : QWidget(parent)
    , m_view(new PopWebView(this))
    , m_openerList(openerList)
{
    setAttribute(Qt::WA_DeleteOnClose);
    if (m_openerList)
        m_openerList->push_back(this);
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_view, 1);
}

ClientWebPopupWindow::~ClientWebPopupWindow()
{
    if (m_openerList && !m_openerList->empty()) {
        m_openerList->erase(std::remove(m_openerList->begin(), m_openerList->end(), this),
                            m_openerList->end());
    }
    m_view->stop();
    m_view->setParent(nullptr);
    m_view->deleteLater();
}

void ClientWebPopupWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_view->resize(size());
}
