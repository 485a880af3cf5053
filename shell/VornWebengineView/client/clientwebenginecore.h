#pragma once

#include "vornwebengineview_global.h"

#include <QFrame>
#include <QMap>
#include <QObject>
#include <QString>

class CClient;
class ClientWebEngineUrlRequestInterceptor;
class ClinetWebEngineView;
class DownLoadGroupWidgets;
class QMainWindow;
class QWebEngineDownloadItem;
class WinMessageHook;

// The web program's centre: keeps one frame window per view the main program
// asks for and carries messages between them and the link.
class VORNWEBENGINEVIEW_EXPORT ClientWebengineCore : public QObject
{
    Q_OBJECT
public:
    explicit ClientWebengineCore(QObject *parent = nullptr);
    ~ClientWebengineCore() override;

    bool ConnectToServer(const QString &serverName, int timeoutMs);
    void setFrame(QMainWindow *window) { m_mainWindow = window; }
    void send(const QString &text);
    void close();

    // The one request interceptor of the shared profile. It lives as long as
    // the core, so no view's end can take the token away from the others.
    ClientWebEngineUrlRequestInterceptor *interceptor() const { return m_interceptor; }
    int frameCount() const { return m_frames.size(); }
    class WebFrame *frame(int id) const { return m_frames.value(id); }

signals:
    void signalQuit();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

public slots:
    void socketConnectedHandler();
    void socketDisConnectedHandler();
    void socketErrorHandler(int code);
    void socketReadyReadHandler(const QString &message);

private:
    void realseClient();

    CClient *m_client = nullptr;
    QString m_serverName;
    QMap<int, class WebFrame *> m_frames;
    QMainWindow *m_mainWindow = nullptr;
    bool m_linkDown = true;
    bool m_quitSent = false;
    WinMessageHook *m_wheelHook = nullptr;
    ClientWebEngineUrlRequestInterceptor *m_interceptor = nullptr;
};

class VORNWEBENGINEVIEW_EXPORT WebFrame : public QFrame
{
    Q_OBJECT
public:
    WebFrame(ClientWebengineCore *core, QWidget *parent, const QString &token, const QString &channelName);
    ~WebFrame() override;

    void recv(const QString &message);
    void setSellId(int id, const QString &serverName);
    ClinetWebEngineView *view() const { return m_view; }
    DownLoadGroupWidgets *downloadBar() const { return m_bar; }

public slots:
    void getdowload(QWebEngineDownloadItem *item);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    ClinetWebEngineView *m_view = nullptr;
    DownLoadGroupWidgets *m_bar = nullptr;
};
