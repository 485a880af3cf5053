#include "server/webviewshell.h"

#include "server/vornwebenginecore.h"
#include "webmessageparse.h"

#include <QCoreApplication>
#include <QDebug>
#include <QHideEvent>
#include <QKeyEvent>
#include <QVBoxLayout>
#include <QWindow>

WebChannelHandler::WebChannelHandler(WebViewShell *shell, QObject *parent)
    : QObject(parent)
    , m_shell(shell)
{
}

void WebChannelHandler::messageHandle(const QString &) {}

void WebChannelHandler::sendMessage(const QString &msg)
{
    if (m_shell)
        m_shell->sendMessageToChannel(msg);
}

WebViewShell::WebViewShell(QWidget *parent, const QString &token, const QString &channelName)
    : QWidget(parent)
    , m_layout(new QVBoxLayout(this))
{
    m_token = token;
    m_channelName = channelName;
    m_layout->setSpacing(0);
    m_layout->setContentsMargins(0, 0, 0, 0);
    connect(VornWebEngineCore::getInstance(), &VornWebEngineCore::webProgramEnding, this,
            &WebViewShell::onWebProgramEnding);
}

WebViewShell::~WebViewShell()
{
    // Our window is destroyed after its children, and the web program's
    // window would go with it.
    releaseWindow();
    VornWebEngineCore::getInstance()->unRegistWebShell(m_widgetId);
}

void WebViewShell::sendCall(const QString &name, const std::function<void(WebMessageParse &)> &fill)
{
    WebMessageParse message;
    message.setInt(QStringLiteral("widget_id"), m_widgetId);
    message.setString(QStringLiteral("response"), QStringLiteral("response_widget"));
    message.setString(QStringLiteral("web_cmd"), QStringLiteral("function_call"));
    message.setString(QStringLiteral("function_name"), name);
    if (fill)
        fill(message);
    VornWebEngineCore::getInstance()->send(m_widgetId, message.toJson());
}

void WebViewShell::setUrl(const QString &url, int parsingMode)
{
    qDebug() << "ID： " << m_widgetId;
    m_url = url;
    m_parsingMode = parsingMode;
    if (m_widgetId != -1) {
        sendCall(QStringLiteral("setUrl"), [&](WebMessageParse &m) {
            m.setString(QStringLiteral("url"), url);
            m.setInt(QStringLiteral("parsingMode"), parsingMode);
        });
    }
}

void WebViewShell::load(const QString &url, int parsingMode)
{
    qDebug() << "ID： " << m_widgetId;
    m_url = url;
    m_parsingMode = parsingMode;
    if (m_widgetId != -1) {
        sendCall(QStringLiteral("load"), [&](WebMessageParse &m) {
            m.setString(QStringLiteral("url"), url);
            m.setInt(QStringLiteral("parsingMode"), parsingMode);
        });
    }
}

void WebViewShell::reload(QString url)
{
    qDebug() << "ID： " << m_widgetId;
    if (m_widgetId == -1)
        return;
    if (!url.isEmpty())
        m_url = url;
    sendCall(QStringLiteral("reload"), [&](WebMessageParse &m) {
        if (!url.isEmpty())
            m.setString(QStringLiteral("url"), url);
    });
}

void WebViewShell::sendMessageToChannel(const QString &msg)
{
    qDebug() << "ID： " << m_widgetId;
    if (m_widgetId == -1) {
        m_heldChannelTexts << msg;
        return;
    }
    sendCall(QStringLiteral("sendMessageToChannel"),
             [&](WebMessageParse &m) { m.setString(QStringLiteral("channelMsg"), msg); });
}

void WebViewShell::setBackgroundColor(const QString &colour)
{
    m_background = colour;
    setPageClr();
}

void WebViewShell::setNavigationFilterList(const QStringList &list)
{
    m_filter = list.join(QLatin1Char(','));
    sendNavigatorFilter();
}

QRect WebViewShell::getViewRect()
{
    return QRect(0, 0, width(), height());
}

void WebViewShell::showEvent(QShowEvent *event)
{
    if (isVisible()) {
        qDebug() << "ID： " << m_widgetId;
        if (m_widgetId == -1) {
            m_widgetId = VornWebEngineCore::getInstance()->registWebShell(this);
        } else if (m_hwnd != 0 && !m_container) {
            // Once our window is shown: its native window may be made anew
            // (a close from the title bar destroyed the old one) only now.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (isVisible() && m_hwnd != 0 && !m_container)
                        BrowserEmbedin();
                },
                Qt::QueuedConnection);
        } else if (m_hideSent) {
            m_hideSent = false;
            sendShowMsg();
        }
    }
    QWidget::showEvent(event);
}

void WebViewShell::hideEvent(QHideEvent *event)
{
    // However our window is closed (Escape, the title bar's close button, the
    // program, its end) it is hidden first; a close from the title bar then
    // destroys its native window, and every window inside it. So the web
    // program's window leaves ours here, and the next show embeds it again.
    // A minimised window (a spontaneous hide) keeps it.
    if (!event->spontaneous() && !window()->isVisible())
        releaseWindow();
    QWidget::hideEvent(event);
}

void WebViewShell::releaseWindow()
{
    if (!m_container)
        return;
    if (m_embedded) {
        m_embedded->hide();
        m_embedded->setParent(nullptr);
    }
    dropContainer();
}

void WebViewShell::onWebProgramEnding()
{
    releaseWindow();
    m_hwnd = 0;
}

void WebViewShell::dropContainer()
{
    if (!m_container)
        return;
    m_layout->removeWidget(m_container);
    // At once: a restarted web program often gets the same window id, and a
    // late deletion of the old container would unmap the new window.
    delete m_container;
    m_container = nullptr;
}

void WebViewShell::onWebviewConnect(int hwnd)
{
    qDebug() << "ID： " << m_widgetId;
    dropContainer();
    m_hwnd = hwnd;
    m_pageSent = false;
    m_frameShown = false;
    if (isVisible())
        BrowserEmbedin();
}

void WebViewShell::onWebviewDisconnect()
{
    qDebug() << "ID： " << m_widgetId;
    dropContainer();
    m_hwnd = 0;
    m_frameShown = false;
}

void WebViewShell::BrowserEmbedin()
{
    // X11 window ids are unsigned 32-bit; the link carries them signed.
    const WId id = static_cast<WId>(static_cast<quint32>(m_hwnd));
    QWindow *foreign = QWindow::fromWinId(id);
    if (!foreign) {
        // Platforms without foreign windows (offscreen) cannot embed; the
        // messages still go out so the page keeps its state.
        qWarning() << "web view: cannot wrap window" << m_hwnd;
    } else {
        // Never ask the container for its own native window: it would cover
        // the embedded one.
        m_embedded = foreign;
        m_container = QWidget::createWindowContainer(foreign, this);
        m_layout->addWidget(m_container);
        // The web program maps its window itself when it shows it; one we
        // mapped first would make that show set a window state on a mapped
        // window. Until it reports the show, the window waits in the
        // container's own unmapped parent.
        // (A layout would show it on its own unless it is hidden on purpose.)
        m_container->setVisible(m_frameShown);
    }
    // Sharing input state between the two programs' threads is needed only
    // on Windows; under X11 the server routes keyboard focus itself, so there
    // is nothing to attach here.
    if (m_pageSent) {
        // The same window again, after ours was closed: it kept its page and
        // everything it was told.
        m_hideSent = false;
        sendShowMsg(false);
        return;
    }
    setPageClr();
    sendToken(false);
    sendNavigatorFilter();
    sendShowMsg();
    for (const QString &text : qAsConst(m_heldChannelTexts)) {
        sendCall(QStringLiteral("sendMessageToChannel"),
                 [&](WebMessageParse &m) { m.setString(QStringLiteral("channelMsg"), text); });
    }
}

void WebViewShell::sendShowMsg(bool withUrl)
{
    if (m_widgetId == -1 || !m_container)
        return;
    sendCall(QStringLiteral("showEvent"), [&](WebMessageParse &m) {
        m.setInt(QStringLiteral("width"), width());
        m.setInt(QStringLiteral("height"), height());
        if (withUrl) {
            m.setString(QStringLiteral("url"), m_url);
            m.setInt(QStringLiteral("parsingMode"), m_parsingMode);
        }
    });
    m_pageSent = m_pageSent || withUrl;
}

void WebViewShell::sendHideMsg()
{
    // Also without a container: a window let go of must not show itself
    // outside ours.
    if (m_widgetId == -1 || m_hwnd == 0)
        return;
    m_hideSent = true;
    m_frameShown = false;
    if (m_container)
        m_container->hide();
    sendCall(QStringLiteral("HideEvent"));
}

void WebViewShell::sendNavigatorFilter()
{
    if (m_widgetId == -1 || m_filter.isEmpty())
        return;
    sendCall(QStringLiteral("setNavigatorFilter"), [&](WebMessageParse &m) { m.setString(QStringLiteral("filter"), m_filter); });
}

void WebViewShell::setPageClr()
{
    if (m_widgetId == -1)
        return;
    sendCall(QStringLiteral("setBackgroundColor"), [&](WebMessageParse &m) { m.setString(QStringLiteral("clr"), m_background); });
}

void WebViewShell::sendToken(bool withLoad)
{
    if (m_widgetId == -1)
        return;
    sendCall(QStringLiteral("setToken"), [&](WebMessageParse &m) {
        m.setString(QStringLiteral("token"), m_token);
        if (withLoad) {
            m.setBool(QStringLiteral("load"), true);
            m.setString(QStringLiteral("url"), m_url);
            m.setInt(QStringLiteral("parsingMode"), m_parsingMode);
        }
    });
}

void WebViewShell::switchToken(const QString &token)
{
    m_token = token;
    sendToken(isVisible() && m_container && !m_url.isEmpty());
}

void WebViewShell::onResponse(const QString &message)
{
    qDebug() << "ID： " << m_widgetId;
    WebMessageParse parse(message);
    QString cmd, name;
    if (!parse.getString(QStringLiteral("web_cmd"), cmd) || cmd != QLatin1String("function_call")
        || !parse.getString(QStringLiteral("function_name"), name))
        return;
    if (name == QLatin1String("webchnnelRead")) {
        QString text;
        parse.getString(QStringLiteral("chnnelmsg"), text);
        if (m_channelHandler)
            m_channelHandler->messageHandle(text);
        else
            emit webchnnelRead(text);
    } else if (name == QLatin1String("signalNavigationRequest")) {
        QString url, filter;
        int type = 0;
        bool isMainFrame = false;
        parse.getString(QStringLiteral("url"), url);
        parse.getInt(QStringLiteral("type"), type);
        parse.getBool(QStringLiteral("isMainFrame"), isMainFrame);
        parse.getString(QStringLiteral("filter"), filter);
        emit signalNavigationRequest(url, type, isMainFrame, filter);
    } else if (name == QLatin1String("KeyPressEvent")) {
        webKeyPressEvent(&parse);
    } else if (name == QLatin1String("urlChanged")) {
        QString url;
        parse.getString(QStringLiteral("url"), url);
        emit urlChanged(QUrl(url, QUrl::TolerantMode));
    } else if (name == QLatin1String("notifyFirstShowEvt")) {
        if (!isVisible()) {
            sendHideMsg();
        } else {
            m_frameShown = true;
            if (m_container)
                m_container->show();
        }
    }
}

void WebViewShell::webKeyPressEvent(WebMessageParse *message)
{
    if (!m_interceptKeyboard)
        return;
    qDebug() << Q_FUNC_INFO;
    int type = QEvent::KeyPress, key = 0, modifiers = 0;
    bool spontaneous = false, accepted = false;
    QString text;
    message->getInt(QStringLiteral("type"), type);
    message->getBool(QStringLiteral("spontaneous"), spontaneous);
    message->getBool(QStringLiteral("isAccepted"), accepted);
    message->getInt(QStringLiteral("key"), key);
    message->getString(QStringLiteral("text"), text);
    message->getInt(QStringLiteral("modifiers"), modifiers);
    VornWebEngineCore::getInstance()->webViewClick(this, type, key);
    // Only key event types make a key event; anything else from the link is
    // not something a key-event filter could handle.
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
        return;
    QKeyEvent event(static_cast<QEvent::Type>(type), key, Qt::KeyboardModifiers(modifiers), text, false, 1);
    QCoreApplication::sendEvent(qApp, &event);
}
