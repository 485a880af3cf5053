#pragma once

// Takes the place of the desktop's browser for http and https while it
// lives: every URL the code under test opens through QDesktopServices is
// kept here instead of leaving the machine. GUI thread only.

#include <QDesktopServices>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

class UrlCapture : public QObject
{
    Q_OBJECT

public:
    explicit UrlCapture(const QStringList &schemes = {QStringLiteral("http"), QStringLiteral("https")})
        : m_schemes(schemes)
    {
        for (const QString &scheme : m_schemes)
            QDesktopServices::setUrlHandler(scheme, this, "capture");
    }

    ~UrlCapture() override
    {
        for (const QString &scheme : m_schemes)
            QDesktopServices::unsetUrlHandler(scheme);
    }

    QList<QUrl> urls() const { return m_urls; }

public slots:
    void capture(const QUrl &url) { m_urls.append(url); }

private:
    QStringList m_schemes;
    QList<QUrl> m_urls;
};
