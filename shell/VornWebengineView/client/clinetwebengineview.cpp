#include "client/clinetwebengineview.h"

#include "client/clientwebenginecore.h"
#include "client/clientwebenginepage.h"
#include "client/downloadpanel.h"
#include "webmessageparse.h"

#include <QAction>
#include <QColor>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QDebug>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QResizeEvent>
#include <QTimerEvent>
#include <QVBoxLayout>
#include <QPointer>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineDownloadItem>
#include <QWebEngineHistory>
#include <QWebEngineSettings>

#include <algorithm>

namespace {
// The name under which each document of the view keeps its mark.
constexpr const char *kDocumentMark = "__vornDocumentMark";

QUrl::ParsingMode parsingMode(const WebMessageParse &parse)
{
    int mode = 0;
    parse.getInt(QStringLiteral("parsingMode"), mode);
    switch (mode) {
    case 1:
        return QUrl::StrictMode;
    case 2:
        return QUrl::DecodedMode;
    default:
        return QUrl::TolerantMode;
    }
}
} // namespace

ClinetWebEngineView::ClinetWebEngineView(ClientWebengineCore *core, QWidget *parent, const QString &token,
                                         const QString &channelName)
    : QWebEngineView(parent)
    , m_core(core)
    , m_token(token)
    , m_channelName(channelName)
{
    setFocusPolicy(Qt::WheelFocus);
    if (!m_core)
        return;
    m_page = new ClientWebEnginePage(QWebEngineProfile::defaultProfile(), this);
    if (!m_channelName.isEmpty())
        m_page->initWebChannel(m_channelName);
    setPage(m_page);
    m_page->settings()->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, true);
    connect(m_page, &ClientWebEnginePage::webChannelCall, this, &ClinetWebEngineView::slotWebchnnelRead);
    connect(m_page, &ClientWebEnginePage::signalNavigationRequest, this,
            &ClinetWebEngineView::slotNavigationRequest);
    connect(m_page, &QWebEnginePage::fullScreenRequested, this, &ClinetWebEngineView::OnFullScreenRequested);
    // The shared interceptor is the core's; the token of the newest view
    // becomes the token in force, as every view is sent the same token.
    if (ClientWebEngineUrlRequestInterceptor *interceptor = m_core->interceptor())
        interceptor->setToken(m_token);
    m_downloadGuard = new DownloadStartGuard([this](const QWebEnginePage *page) { return ownsPage(page); }, this);
    connect(m_page, &ClientWebEnginePage::mainFrameNavigates, this, [this](const QUrl &url, int type) {
        if (m_downloadGuard)
            m_downloadGuard->pageNavigates(m_page, url, type);
    });
    connect(QWebEngineProfile::defaultProfile(), &QWebEngineProfile::downloadRequested, this,
            &ClinetWebEngineView::slotDownloadRequested);
    connect(this, &QWebEngineView::urlChanged, this, &ClinetWebEngineView::slotUrlChanged);
    // Only a new document on show tells that the program's load came: a
    // page's own history calls change the address shown and the history's
    // entries, and are no load at all.
    // The end of a load begun before the program's (and stopped by it) is
    // not the end of the program's.
    connect(m_page, &QWebEnginePage::loadStarted, this, [this] {
        m_pendingStarted = m_pendingProgramUrl.isValid();
        m_rendererGone = false;
        showLoading(true);
    });
    connect(m_page, &QWebEnginePage::loadProgress, this, [this](int progress) {
        if (m_loadingBar)
            m_loadingBar->setValue(progress);
    });
    connect(m_page, &QWebEnginePage::loadFinished, this, [this] { showLoading(false); });
    connect(m_page, &QWebEnginePage::loadFinished, this, [this](bool ok) { programLoadFinished(ok); });
    // Each document gets a mark of its own in a script world that no page
    // reaches; a page's history calls keep their document and its mark.
    QWebEngineScript mark;
    mark.setName(QStringLiteral("vorn-document-mark"));
    mark.setInjectionPoint(QWebEngineScript::DocumentCreation);
    mark.setWorldId(QWebEngineScript::ApplicationWorld);
    mark.setRunsOnSubFrames(false);
    mark.setSourceCode(QStringLiteral("window.%1 = Math.random().toString(36).slice(2) + Date.now().toString(36);")
                           .arg(QLatin1String(kDocumentMark)));
    m_page->scripts().insert(mark);
    connect(m_page, &QWebEnginePage::urlChanged, this, [this] { readDocumentMark(false); });
    connect(m_page, &QWebEnginePage::loadFinished, this, [this] { readDocumentMark(false); });
    connect(m_page, &QWebEnginePage::titleChanged, this, [this] { readDocumentMark(false); });
    connect(m_page, &QWebEnginePage::loadProgress, this, [this] { readDocumentMark(false); });
    connect(this, &QWebEngineView::renderProcessTerminated, this,
            &ClinetWebEngineView::slotRenderProcessTerminated);
}

ClinetWebEngineView::~ClinetWebEngineView()
{
    // The page goes after this body (with the web view's own part), and a
    // page that goes answers its unanswered script reads then: they must
    // find nothing of this view to use.
    m_ending = true;
    // Presses meet it until it goes, and it asks this view about pages.
    delete m_downloadGuard;
    m_downloadGuard = nullptr;
    const auto popups = m_popups;
    m_popups.clear();
    for (ClientWebPopupWindow *popup : popups)
        delete popup;
    if (m_resumeTimer != -1)
        killTimer(m_resumeTimer);
    delete m_fullScreenView;
}

void ClinetWebEngineView::setSellId(int id, const QString &serverName)
{
    m_shellId = id;
    m_serverName = serverName;
}

void ClinetWebEngineView::notify(const QString &name, const std::function<void(WebMessageParse &)> &fill)
{
    if (!m_core)
        return;
    WebMessageParse message;
    message.setInt(QStringLiteral("widget_id"), m_shellId);
    message.setString(QStringLiteral("response"), QStringLiteral("response_widget"));
    message.setString(QStringLiteral("web_cmd"), QStringLiteral("function_call"));
    message.setString(QStringLiteral("function_name"), name);
    if (fill)
        fill(message);
    qDebug() << Q_FUNC_INFO << name << " id: " << m_shellId;
    m_core->send(message.toJson());
}

void ClinetWebEngineView::recv(const QString &text)
{
    if (!m_core)
        return;
    const WebMessageParse parse(text);
    QString cmd, name;
    if (!parse.getString(QStringLiteral("web_cmd"), cmd) || cmd != QLatin1String("function_call")
        || !parse.getString(QStringLiteral("function_name"), name))
        return;
    qDebug() << Q_FUNC_INFO << " call name: " << name;
    QString url;
    parse.getString(QStringLiteral("url"), url);
    QWidget *frame = window();

    if (name == QLatin1String("setToken")) {
        QString token;
        if (parse.getString(QStringLiteral("token"), token)) {
            m_token = token;
            if (m_core->interceptor())
                m_core->interceptor()->setToken(token);
        }
        bool load = false;
        if (parse.getBool(QStringLiteral("load"), load) && load && !url.isEmpty())
            programLoad(QUrl(url, parsingMode(parse)), false);
    } else if (name == QLatin1String("sendMessageToChannel")) {
        QString message;
        if (parse.getString(QStringLiteral("channelMsg"), message))
            m_page->sendMessageToChannel(message);
    } else if (name == QLatin1String("setUrl")) {
        if (!url.isEmpty())
            programLoad(QUrl(url, parsingMode(parse)), true);
    } else if (name == QLatin1String("load")) {
        if (!url.isEmpty())
            programLoad(QUrl(url, parsingMode(parse)), false);
    } else if (name == QLatin1String("reload")) {
        // With an address: that is loaded afresh, which is the reload.
        if (!url.isEmpty())
            programLoad(QUrl(url, QUrl::TolerantMode), true);
        else
            programReload();
    } else if (name == QLatin1String("showEvent")) {
        int width = 0, height = 0;
        // An empty size would unmap the frame inside the main program's
        // window.
        if (parse.getInt(QStringLiteral("width"), width) && parse.getInt(QStringLiteral("height"), height)
            && width > 0 && height > 0)
            frame->resize(width, height);
        if (!url.isEmpty())
            programLoad(QUrl(url, parsingMode(parse)), true);
        if (frame->isHidden()) {
            frame->show();
            notify(QStringLiteral("notifyFirstShowEvt"));
        }
    } else if (name == QLatin1String("HideEvent")) {
        if (frame->isVisible())
            frame->hide();
    } else if (name == QLatin1String("setNavigatorFilter")) {
        QString filter;
        if (parse.getString(QStringLiteral("filter"), filter))
            m_page->setNavigationFilterList(filter.split(QLatin1Char(',')));
    } else if (name == QLatin1String("setBackgroundColor")) {
        QString colour;
        if (parse.getString(QStringLiteral("clr"), colour) && !colour.isEmpty())
            m_page->setBackgroundColor(QColor(colour));
    } else if (name == QLatin1String("renderProcess")) {
        frame->show();
    }
}

void ClinetWebEngineView::parentWndKeyPressEvent(QKeyEvent *event)
{
    notify(QStringLiteral("KeyPressEvent"), [event](WebMessageParse &m) {
        m.setInt(QStringLiteral("type"), static_cast<int>(event->type()));
        m.setBool(QStringLiteral("spontaneous"), event->spontaneous());
        m.setBool(QStringLiteral("isAccepted"), event->isAccepted());
        m.setInt(QStringLiteral("key"), event->key());
        m.setString(QStringLiteral("text"), event->text());
        m.setInt(QStringLiteral("modifiers"), static_cast<int>(event->modifiers()));
    });
}

void ClinetWebEngineView::slotNavigationRequest(const QString &url, int type, bool isMainFrame,
                                                const QString &filter)
{
    notify(QStringLiteral("signalNavigationRequest"), [&](WebMessageParse &m) {
        m.setString(QStringLiteral("url"), url);
        m.setInt(QStringLiteral("type"), type);
        m.setBool(QStringLiteral("isMainFrame"), isMainFrame);
        m.setString(QStringLiteral("filter"), filter);
    });
}

void ClinetWebEngineView::slotWebchnnelRead(const QString &text)
{
    if (text.isEmpty())
        return;
    notify(QStringLiteral("webchnnelRead"), [&](WebMessageParse &m) { m.setString(QStringLiteral("chnnelmsg"), text); });
}

void ClinetWebEngineView::slotUrlChanged(const QUrl &url)
{
    notify(QStringLiteral("urlChanged"), [&](WebMessageParse &m) { m.setString(QStringLiteral("url"), url.toString()); });
}

void ClinetWebEngineView::slotLoadStarted()
{
    notify(QStringLiteral("loadStarted"));
}

void ClinetWebEngineView::slotLoadProgress(int progress)
{
    notify(QStringLiteral("loadProgress"), [&](WebMessageParse &m) { m.setInt(QStringLiteral("progress"), progress); });
}

void ClinetWebEngineView::slotLoadFinished(bool ok)
{
    notify(QStringLiteral("loadFinished"), [&](WebMessageParse &m) { m.setBool(QStringLiteral("bFinished"), ok); });
}

void ClinetWebEngineView::slotTitleChanged(const QString &title)
{
    notify(QStringLiteral("titleChanged"), [&](WebMessageParse &m) { m.setString(QStringLiteral("title"), title); });
}

void ClinetWebEngineView::slotSelectionChanged()
{
    notify(QStringLiteral("selectionChanged"));
}

void ClinetWebEngineView::slotIconUrlChanged(const QUrl &url)
{
    notify(QStringLiteral("iconUrlChanged"), [&](WebMessageParse &m) { m.setString(QStringLiteral("url"), url.toString()); });
}

void ClinetWebEngineView::slotRenderProcessTerminated(QWebEnginePage::RenderProcessTerminationStatus status, int)
{
    if (!m_core)
        return;
    m_rendererGone = true;
    if (status != QWebEnginePage::CrashedTerminationStatus && status != QWebEnginePage::KilledTerminationStatus)
        return;
    if (!m_crashClock.isValid())
        m_crashClock.start();
    if (!m_throttle.crashed(m_crashClock.elapsed())) {
        // Reloading a page that keeps dying only starts it again and again;
        // the next load is the program's (or the user's, who reopens it).
        qWarning() << Q_FUNC_INFO << "the page keeps crashing; not reloaded, id: " << m_shellId;
        m_renderLost = false;
        showRenderStopped(true);
        return;
    }
    m_renderLost = true;
    if (m_resumeTimer == -1)
        m_resumeTimer = startTimer(1000, Qt::CoarseTimer);
}

void ClinetWebEngineView::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_resumeTimer) {
        if (m_core && m_renderLost)
            resumeRender();
        return;
    }
    QWebEngineView::timerEvent(event);
}

void ClinetWebEngineView::resumeRender()
{
    if (!m_throttle.tryReload(QDateTime::currentSecsSinceEpoch()))
        return;
    reloadProgramUrl();
    m_renderLost = false;
}

void ClinetWebEngineView::showRenderStopped(bool shown)
{
    if (!shown) {
        if (m_renderStopped)
            m_renderStopped->hide();
        return;
    }
    if (!m_renderStopped) {
        m_renderStopped = new QLabel(QStringLiteral("页面已停止响应，没有再次载入。"), this);
        m_renderStopped->setObjectName(QStringLiteral("renderStoppedNotice"));
        m_renderStopped->setTextFormat(Qt::PlainText);
        m_renderStopped->setAlignment(Qt::AlignCenter);
        m_renderStopped->setWordWrap(true);
        m_renderStopped->setAutoFillBackground(true);
    }
    m_renderStopped->setGeometry(rect());
    m_renderStopped->show();
    m_renderStopped->raise();
}

void ClinetWebEngineView::showLoading(bool shown)
{
    if (!shown) {
        if (m_loading)
            m_loading->hide();
        return;
    }
    if (!m_loading) {
        m_loading = new QWidget(this);
        m_loading->setObjectName(QStringLiteral("pageLoadingNotice"));
        m_loading->setAutoFillBackground(true);
        auto *layout = new QVBoxLayout(m_loading);
        layout->setContentsMargins(0, 0, 0, 0);
        m_loadingBar = new QProgressBar(m_loading);
        m_loadingBar->setRange(0, 100);
        m_loadingBar->setTextVisible(false);
        m_loadingBar->setFixedHeight(4);
        layout->addWidget(m_loadingBar);
        auto *text = new QLabel(QStringLiteral("正在加载…"), m_loading);
        text->setTextFormat(Qt::PlainText);
        text->setAlignment(Qt::AlignCenter);
        layout->addWidget(text, 1);
    }
    m_loadingBar->setValue(0);
    m_loading->setGeometry(rect());
    m_loading->show();
    m_loading->raise();
    // A page that stopped responding says so above everything else.
    if (m_renderStopped && m_renderStopped->isVisible())
        m_renderStopped->raise();
}

void ClinetWebEngineView::resizeEvent(QResizeEvent *event)
{
    QWebEngineView::resizeEvent(event);
    if (m_renderStopped)
        m_renderStopped->setGeometry(rect());
    if (m_loading)
        m_loading->setGeometry(rect());
}

void ClinetWebEngineView::programLoad(const QUrl &url, bool asSetUrl)
{
    // Marked before the load starts: only loads marked here are the
    // program's own, and only they may carry the token without a trusted
    // document behind them. The address is kept for a reload after a crash.
    settleProgramUrl();
    // The program's own load starts afresh, also a page that kept dying.
    m_throttle.reset();
    showRenderStopped(false);
    if (m_page)
        m_page->loadHook()->markProgramLoad(url);
    if (m_downloadGuard)
        m_downloadGuard->programLoad(m_page, url);
    m_pendingProgramUrl = url;
    m_pendingStarted = false;
    m_pendingEnded = false;
    m_pendingCommitted = false;
    m_pendingDownloaded = false;
    m_pendingDocumentCame = false;
    ++m_loadSerial;
    m_markAtAsk.clear();
    // Asked before the load is sent, so it is answered by the document on
    // show now; without a render process nothing is on show.
    m_markAtAskKnown = m_rendererGone || m_page->renderProcessPid() <= 0;
    if (!m_markAtAskKnown)
        readDocumentMark(true);
    if (asSetUrl)
        setUrl(url);
    else
        QWebEngineView::load(url);
}

void ClinetWebEngineView::programReload()
{
    m_throttle.reset();
    showRenderStopped(false);
    reloadProgramUrl();
}

void ClinetWebEngineView::reloadProgramUrl()
{
    // What is on show may be an entry a page put there (a form it posted, a
    // place it sent the window to); reloading it as the program's would
    // send that request again with the token. The program's own address is
    // loaded afresh instead, as a plain GET.
    settleProgramUrl();
    if (!m_programUrl.isValid() || !m_page) {
        QWebEngineView::reload();
        return;
    }
    m_page->loadHook()->markProgramLoad(m_programUrl);
    QWebEngineView::load(m_programUrl);
}

void ClinetWebEngineView::settleProgramUrl()
{
    // A load that turned into a download left no page, and loading it again
    // would download again. One still under way (its document came, the rest
    // did not yet) shows the address it started with, in a history entry of
    // its own: the document before it may have put that address on show
    // itself (pushState) while the load was still waiting for its answer.
    const bool underWay = m_pendingStarted && !m_pendingEnded && m_pendingDocumentCame;
    if (m_pendingProgramUrl.isValid() && (m_pendingCommitted || underWay) && !m_pendingDownloaded) {
        m_programUrl = m_pendingProgramUrl;
        m_programSerial = m_loadSerial;
    } else if (m_pendingProgramUrl.isValid() && !m_pendingDownloaded) {
        // Not known yet: the program may ask for the next load before the
        // marks have told whether this one's document came. A later answer
        // still decides it.
        m_undecidedUrl = m_pendingProgramUrl;
        m_undecidedSerial = m_loadSerial;
        m_undecidedMark = m_markAtAsk;
        m_undecidedMarkKnown = m_markAtAskKnown;
    }
    m_pendingProgramUrl = QUrl();
}

void ClinetWebEngineView::programLoadFinished(bool ok)
{
    // A load the program asked for ends on its address, or on the entry it
    // started that a redirect within the trusted origins moved on.
    if (!m_pendingProgramUrl.isValid() || !m_pendingStarted || m_pendingEnded)
        return;
    m_pendingEnded = true;
    // A load that ended well on an entry that starts with the address asked
    // for brought its document, whether or not its mark has been read yet:
    // the program may ask for the next load before that answer comes.
    const QUrl wanted = m_pendingProgramUrl.adjusted(QUrl::RemoveFragment);
    if (ok && history()->currentItem().originalUrl().adjusted(QUrl::RemoveFragment) == wanted)
        m_pendingDocumentCame = true;
    m_pendingCommitted = m_pendingDocumentCame;
}

void ClinetWebEngineView::readDocumentMark(bool atAsk)
{
    if (!m_page || !m_pendingProgramUrl.isValid() || (!atAsk && m_pendingDocumentCame && !m_undecidedUrl.isValid()))
        return;
    const quint64 serial = m_loadSerial;
    QPointer<ClinetWebEngineView> self(this);
    m_page->runJavaScript(QStringLiteral("window.%1 || ''").arg(QLatin1String(kDocumentMark)),
                          QWebEngineScript::ApplicationWorld, [self, serial, atAsk](const QVariant &value) {
                              if (!self || self->m_ending)
                                  return;
                              self->undecidedMarkRead(serial, value.toString(), atAsk);
                              if (self->m_loadSerial == serial)
                                  self->documentMarkRead(value.toString(), atAsk);
                          });
}

void ClinetWebEngineView::undecidedMarkRead(quint64 serial, const QString &mark, bool atAsk)
{
    if (!m_undecidedUrl.isValid() || serial < m_undecidedSerial)
        return;
    if (serial == m_undecidedSerial && atAsk) {
        m_undecidedMark = mark;
        m_undecidedMarkKnown = true;
        return;
    }
    if (!m_undecidedMarkKnown) {
        m_undecidedMark.clear();
        m_undecidedMarkKnown = true;
    }
    if (mark == m_undecidedMark)
        return;
    const QUrl wanted = m_undecidedUrl.adjusted(QUrl::RemoveFragment);
    if (history()->currentItem().originalUrl().adjusted(QUrl::RemoveFragment) == wanted
        && m_undecidedSerial > m_programSerial) {
        m_programUrl = m_undecidedUrl;
        m_programSerial = m_undecidedSerial;
    }
    // Another document is on show now: whatever it is, the undecided load
    // has had its say.
    m_undecidedUrl = QUrl();
}

void ClinetWebEngineView::documentMarkRead(const QString &mark, bool atAsk)
{
    if (atAsk) {
        m_markAtAsk = mark;
        m_markAtAskKnown = true;
        return;
    }
    if (m_pendingDocumentCame)
        return;
    // A document answers in order, so one whose answer is still missing
    // here is gone or never was (a fresh view's first blank): no mark.
    if (!m_markAtAskKnown) {
        m_markAtAsk.clear();
        m_markAtAskKnown = true;
    }
    if (mark == m_markAtAsk)
        return;
    // Another document is on show: the program's if its entry starts with
    // the address the program asked for (a redirect within the trusted
    // origins may have moved it on since).
    const QUrl wanted = m_pendingProgramUrl.adjusted(QUrl::RemoveFragment);
    if (history()->currentItem().originalUrl().adjusted(QUrl::RemoveFragment) != wanted)
        return;
    m_pendingDocumentCame = true;
    if (m_pendingEnded)
        m_pendingCommitted = true;
}

bool ClinetWebEngineView::ownsPage(const QWebEnginePage *page) const
{
    return page && (page == m_page || ClientWebPopupWindow::anyHolds(m_popups, page));
}

void ClinetWebEngineView::slotDownloadRequested(QWebEngineDownloadItem *item)
{
    // The profile tells every view of every download; each view takes those
    // of its own page and of the pop-ups it opened, so one download lands in
    // one bar.
    if (!item || !ownsPage(item->page()))
        return;
    // A download of this page while the program's load is under way is that
    // load's (which then left no page), unless the load had ended as a page
    // and the download is for another address.
    // The load became this download: the page before it stays on show.
    if (item->page() == m_page)
        showLoading(false);
    if (item->page() == m_page && m_pendingProgramUrl.isValid()
        && (!m_pendingCommitted
            || item->url().adjusted(QUrl::RemoveFragment) == m_pendingProgramUrl.adjusted(QUrl::RemoveFragment)))
        m_pendingDownloaded = true;
    // The engine drops a request nobody accepts; one refused here is
    // cancelled and said so.
    if (item->state() == QWebEngineDownloadItem::DownloadRequested
        && (!m_downloadGuard || !m_downloadGuard->admit(item))) {
        qWarning() << Q_FUNC_INFO << "refused a download the page started by itself, id: " << m_shellId;
        item->cancel();
        emit signalDownloadRefused(item->downloadFileName());
        return;
    }
    emit signaldownloadRequested(item);
}

void ClinetWebEngineView::OnFullScreenRequested(QWebEngineFullScreenRequest request)
{
    if (request.toggleOn()) {
        if (m_fullScreenView)
            return;
        m_fullScreenView = new QWebEngineView;
        auto *exitAction = new QAction(m_fullScreenView);
        exitAction->setShortcut(Qt::Key_Escape);
        QWebEnginePage *requester = page();
        connect(exitAction, &QAction::triggered, requester,
                [requester] { requester->triggerAction(QWebEnginePage::ExitFullScreen); });
        m_fullScreenView->addAction(exitAction);
        m_fullScreenView->setPage(requester);
        request.accept();
        m_fullScreenView->showFullScreen();
        m_fullScreenView->raise();
    } else {
        if (!m_fullScreenView)
            return;
        setPage(m_fullScreenView->page());
        request.accept();
        delete m_fullScreenView;
        m_fullScreenView = nullptr;
        QWidget *frame = window();
        frame->hide();
        frame->show();
    }
}

void ClinetWebEngineView::contextMenuEvent(QContextMenuEvent *event)
{
    qDebug() << Q_FUNC_INFO << " id: " << m_shellId;
    event->accept();
}

QWebEngineView *ClinetWebEngineView::createWindow(QWebEnginePage::WebWindowType type)
{
    qDebug() << Q_FUNC_INFO << " id: " << m_shellId;
    if (type == QWebEnginePage::WebBrowserWindow || type == QWebEnginePage::WebBrowserTab
        || type == QWebEnginePage::WebDialog) {
        auto *popup = new ClientWebPopupWindow(nullptr, &m_popups, m_token, QString());
        popup->show();
        return popup->webView();
    }
    return this;
}
