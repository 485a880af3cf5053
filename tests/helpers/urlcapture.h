#pragma once

// Catches every QDesktopServices::openUrl of the given schemes while in scope,
// so that a test sees what the program would open and nothing is launched.
// Header-only; include with ${PROJECT_SOURCE_DIR}/tests/helpers on the path.

#include <QDesktopServices>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

class UrlCapture : public QObject
{
    Q_OBJECT

public:
    explicit UrlCapture(const QStringList &schemes = {QStringLiteral("http"), QStringLiteral("https"),
                                                      QStringLiteral("file"), QStringLiteral("mailto")})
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
    void clear() { m_urls.clear(); }

public slots:
    void capture(const QUrl &url) { m_urls.append(url); }

private:
    QStringList m_schemes;
    QList<QUrl> m_urls;
};
