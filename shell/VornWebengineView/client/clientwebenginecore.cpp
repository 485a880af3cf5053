#include "client/clientwebenginecore.h"

#include "client/cclient.h"
#include "client/clientwebenginepage.h"
#include "client/clinetwebengineview.h"
#include "client/downloadpanel.h"
#include "webmessageparse.h"
#include "winprocess/winmessagehook.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QKeyEvent>
#include <QVBoxLayout>
#include <QWebEngineProfile>

namespace {
// X coordinates are 16 bits wide; no screen lies this far up and left.
const QPoint kOffScreen(-30000, -30000);
} // namespace

ClientWebengineCore::ClientWebengineCore(QObject *parent)
    : QObject(parent)
    , m_client(new CClient(this))
    , m_wheelHook(new WinMessageHook)
    , m_interceptor(new ClientWebEngineUrlRequestInterceptor(this))
{
    connect(m_client, &CClient::signelSocketConnectedHandler, this, &ClientWebengineCore::socketConnectedHandler);
    connect(m_client, &CClient::signelSocketDisConnectedHandler, this,
            &ClientWebengineCore::socketDisConnectedHandler);
    connect(m_client, &CClient::signelSocketErrorHandler, this, &ClientWebengineCore::socketErrorHandler);
    connect(m_client, &CClient::signelRecv, this, &ClientWebengineCore::socketReadyReadHandler);
    const QString trustFile = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("cfg/webtrust.json"));
    m_interceptor->setTrustedOrigins(ClientWebEngineUrlRequestInterceptor::loadTrustedOrigins(trustFile));
    m_interceptor->setResourceOrigins(ClientWebEngineUrlRequestInterceptor::loadResourceOrigins(trustFile));
    QWebEngineProfile::defaultProfile()->setUrlRequestInterceptor(m_interceptor);
    ClientWebEngineUrlRequestInterceptor::setActive(m_interceptor);
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
}

bool ClientWebengineCore::eventFilter(QObject *watched, QEvent *event)
{
    // The engine takes a key that carries text as typing: the page sees it,
    // but what the page leaves alone never comes back. Escape carries the
    // escape character; without it the engine treats it as the plain key it
    // is, and hands it back to the frame when the page does not keep it.
    if ((event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) || !watched->isWidgetType())
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() != Qt::Key_Escape || key->text().isEmpty())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    auto *frame = qobject_cast<WebFrame *>(widget->window());
    if (!frame || widget == frame || m_frames.key(frame, -1) < 0)
        return false;
    QKeyEvent plain(key->type(), key->key(), key->modifiers(), key->nativeScanCode(), key->nativeVirtualKey(),
                    key->nativeModifiers(), QString(), key->isAutoRepeat(), key->count());
    QCoreApplication::sendEvent(watched, &plain);
    key->setAccepted(plain.isAccepted());
    return true;
}

ClientWebengineCore::~ClientWebengineCore()
{
    qDebug() << Q_FUNC_INFO << "卸载钩子";
    delete m_wheelHook;
    // Frames still here were never closed; they must not outlive the
    // interceptor they rely on.
    qDeleteAll(m_frames);
    m_frames.clear();
    if (QWebEngineProfile::defaultProfile())
        QWebEngineProfile::defaultProfile()->setUrlRequestInterceptor(nullptr);
}

bool ClientWebengineCore::ConnectToServer(const QString &serverName, int timeoutMs)
{
    m_serverName = serverName;
    return m_client->ConnectToServer(serverName, timeoutMs);
}

void ClientWebengineCore::send(const QString &text)
{
    if (!m_linkDown)
        m_client->send(text);
}

void ClientWebengineCore::close()
{
    if (!m_linkDown) {
        m_linkDown = true;
        m_client->close();
    }
    realseClient();
    // A dropped socket reports both an error and a disconnection; the program
    // is asked to end once.
    if (!m_quitSent) {
        m_quitSent = true;
        emit signalQuit();
    }
}

void ClientWebengineCore::realseClient()
{
    const auto frames = m_frames;
    m_frames.clear();
    qDeleteAll(frames);
}

void ClientWebengineCore::socketConnectedHandler()
{
    m_linkDown = false;
}

void ClientWebengineCore::socketDisConnectedHandler()
{
    close();
}

void ClientWebengineCore::socketErrorHandler(int)
{
    close();
}

void ClientWebengineCore::socketReadyReadHandler(const QString &message)
{
    if (m_linkDown)
        return;
    const WebMessageParse parse(message);
    QString response;
    parse.getString(QStringLiteral("response"), response);
    if (response == QLatin1String("response_core")) {
        qDebug() << Q_FUNC_INFO << " RESPONSE_CORE";
        QString cmd;
        parse.getString(QStringLiteral("web_cmd"), cmd);
        int id = 0;
        if (!parse.getInt(QStringLiteral("widget_id"), id))
            return;
        if (cmd == QLatin1String("new webview")) {
            if (m_frames.contains(id))
                return;
            QString token, channel;
            parse.getString(QStringLiteral("token"), token);
            parse.getString(QStringLiteral("channel"), channel);
            qDebug() << Q_FUNC_INFO << " RESPONSE_CORE NEW_WEBVIEW ID : " << id;
            auto *frame = new WebFrame(this, nullptr, token, channel);
            frame->hide();
            // Outside any window manager's hands: the main program reparents
            // this window into its own, and a manager would keep it unmapped.
            frame->setWindowFlags(frame->windowFlags() | Qt::FramelessWindowHint
                                  | Qt::X11BypassWindowManagerHint);
            frame->setSellId(id, m_serverName);
            // Where no screen reaches, should it ever be shown before the
            // main program has taken it in.
            frame->move(kOffScreen);
            const WId hwnd = frame->winId();
            m_frames.insert(id, frame);
            WebMessageParse reply(QString{});
            reply.setInt(QStringLiteral("widget_id"), id);
            reply.setString(QStringLiteral("response"), QStringLiteral("response_core"));
            reply.setString(QStringLiteral("web_cmd"), QStringLiteral("new_webview_response"));
            // X11 window ids are 32-bit; the link carries them as signed text.
            reply.setInt(QStringLiteral("hwnd"), static_cast<int>(static_cast<quint32>(hwnd)));
            m_client->send(reply.toJson());
        } else if (cmd == QLatin1String("delete webview")) {
            qDebug() << Q_FUNC_INFO << "RESPONSE_CORE DELETE_WEBVIE ID : " << id;
            delete m_frames.take(id);
        }
    } else if (response == QLatin1String("response_widget")) {
        qDebug() << Q_FUNC_INFO << " RESPONSE_WIDGET";
        int id = 0;
        if (!parse.getInt(QStringLiteral("widget_id"), id))
            return;
        qDebug() << Q_FUNC_INFO << " RESPONSE_WIDGET ID : " << id;
        if (WebFrame *frame = m_frames.value(id))
            frame->recv(message);
    }
}

WebFrame::WebFrame(ClientWebengineCore *core, QWidget *parent, const QString &token, const QString &channelName)
    : QFrame(parent)
{
    m_view = new ClinetWebEngineView(core, this, token, channelName);
    m_bar = new DownLoadGroupWidgets(this);
    m_bar->hide();
    m_bar->setFixedHeight(20);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_view);
    layout->addWidget(m_bar);
    connect(m_view, &ClinetWebEngineView::signaldownloadRequested, this, &WebFrame::getdowload);
    connect(m_view, &ClinetWebEngineView::signalDownloadRefused, m_bar, &DownLoadGroupWidgets::noteUnaskedRefused);
}

WebFrame::~WebFrame()
{
    m_view->stop();
    delete m_view;
    m_view = nullptr;
}

void WebFrame::recv(const QString &message)
{
    m_view->recv(message);
}

void WebFrame::setSellId(int id, const QString &serverName)
{
    m_view->setSellId(id, serverName);
}

void WebFrame::getdowload(QWebEngineDownloadItem *item)
{
    qDebug() << "download file shell id  = " << m_view->getShellId();
    m_bar->addDownload(item);
    m_bar->show();
}

void WebFrame::keyPressEvent(QKeyEvent *event)
{
    // Keys reach the page first; what it leaves alone the engine hands back
    // to the view's parent, this frame, and only that goes on to the main
    // program (Escape closing the window around the page among it).
    m_view->parentWndKeyPressEvent(event);
    QFrame::keyPressEvent(event);
}

void WebFrame::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    m_view->resize(size());
}
