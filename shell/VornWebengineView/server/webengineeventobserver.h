#pragma once

#include "vornwebengineview_global.h"

#include <QRect>
#include <QString>

// How the host core sees one embedded web view.
class VORNWEBENGINEVIEW_EXPORT WebEngineEventObserver
{
public:
    WebEngineEventObserver() = default;
    WebEngineEventObserver(const WebEngineEventObserver &other) = default;
    WebEngineEventObserver &operator=(const WebEngineEventObserver &other) = default;

    // The class is exported: outside subclasses are built against these
    // seven virtuals in this order. A further notice for the views travels
    // another way (a signal of VornWebEngineCore), never as a virtual here.
    virtual ~WebEngineEventObserver();

    virtual void onResponse(const QString &message);
    virtual void onWebviewConnect(int hwnd);
    virtual void onWebviewDisconnect();
    virtual void onNetworkConnected();
    virtual QRect getViewRect();
    virtual void switchToken(const QString &token);

    QString getToken() const { return m_token; }
    QString getChannelName() const { return m_channelName; }
    void setCmdPath(const QString &path) { m_cmdPath = path; }

protected:
    QString m_cmdPath;
    QString m_token;
    QString m_channelName;
};
