#pragma once

#include "vornwebengineview_global.h"
#include "server/webengineeventobserver.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>
#include <QWindow>

#include <functional>

class QVBoxLayout;
class WebMessageParse;
class WebViewShell;

// Receives the page's channel messages in place of the shell's signal.
class VORNWEBENGINEVIEW_EXPORT WebChannelHandler : public QObject
{
    Q_OBJECT
public:
    explicit WebChannelHandler(WebViewShell *shell, QObject *parent = nullptr);
    virtual void messageHandle(const QString &msg);
    void sendMessage(const QString &msg);

private:
    QPointer<WebViewShell> m_shell;
};

// The placeholder of one web page: registers with the host core when first
// shown, embeds the web program's window and relays requests and notices.
class VORNWEBENGINEVIEW_EXPORT WebViewShell : public QWidget, public WebEngineEventObserver
{
    Q_OBJECT
public:
    WebViewShell(QWidget *parent, const QString &token, const QString &channelName);
    ~WebViewShell() override;

    void setUrl(const QString &url, int parsingMode = 0);
    void load(const QString &url, int parsingMode = 0);
    void reload(QString url = QString());
    void sendMessageToChannel(const QString &msg);
    void setBackgroundColor(const QString &colour);
    void setNavigationFilterList(const QStringList &list);
    void setChannelHandler(WebChannelHandler *handler) { m_channelHandler = handler; }
    void setInterceptWebKeyboardFlag(bool intercept) { m_interceptKeyboard = intercept; }

    int widgetId() const { return m_widgetId; }
    int windowHandle() const { return m_hwnd; }
    QWidget *container() const { return m_container; }

    void onResponse(const QString &message) override;
    void onWebviewConnect(int hwnd) override;
    void onWebviewDisconnect() override;
    QRect getViewRect() override;
    void switchToken(const QString &token) override;

signals:
    void webchnnelRead(const QString &msg);
    void signalNavigationRequest(const QString &url, int type, bool isMainFrame, const QString &filter);
    void loadStarted();
    void loadProgress(int progress);
    void loadFinished(bool ok);
    void titleChanged(const QString &title);
    void selectionChanged();
    void urlChanged(const QUrl &url);
    void iconUrlChanged(const QUrl &url);
    void renderProcessTerminated(int terminationStatus, int exitCode);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    virtual void webKeyPressEvent(WebMessageParse *message);

private:
    void BrowserEmbedin();
    // The web program is about to end on purpose: its window leaves ours
    // while it still exists.
    void onWebProgramEnding();
    void dropContainer();
    void releaseWindow();
    void sendShowMsg(bool withUrl = true);
    void sendHideMsg();
    void sendNavigatorFilter();
    void setPageClr();
    void sendToken(bool withLoad);
    void sendCall(const QString &name, const std::function<void(WebMessageParse &)> &fill = {});

    int m_widgetId = -1;
    int m_hwnd = 0;
    QWidget *m_container = nullptr;
    QPointer<QWindow> m_embedded;
    // The web end's window showed a page for this handle: embedding it again
    // after a release keeps that page instead of loading it anew.
    bool m_pageSent = false;
    // The web end showed that window and has not been told to hide it.
    bool m_frameShown = false;
    QVBoxLayout *m_layout = nullptr;
    QString m_url;
    int m_parsingMode = 0;
    QString m_filter;
    QString m_background;
    WebChannelHandler *m_channelHandler = nullptr;
    QStringList m_heldChannelTexts;
    bool m_interceptKeyboard = true;
    bool m_hideSent = false;
};
