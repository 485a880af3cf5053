/*
 * Do-nothing defaults for a view's callbacks, so a subclass overrides only what it needs; the
 * token switch alone keeps something, for getToken().
 */
#include "server/webengineeventobserver.h"

WebEngineEventObserver::~WebEngineEventObserver() = default;

void WebEngineEventObserver::onResponse(const QString &) {}

void WebEngineEventObserver::onWebviewConnect(int) {}

void WebEngineEventObserver::onWebviewDisconnect() {}

void WebEngineEventObserver::onNetworkConnected() {}

QRect WebEngineEventObserver::getViewRect()
{
    return QRect();
}

void WebEngineEventObserver::switchToken(const QString &token)
{
    m_token = token;
}
