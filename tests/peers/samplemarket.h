#pragma once

// The shipped sample market (tests/peers/sample_market.json) written into
// folder with its own push interval, for tests that want a push quickly.
// Returns the file's path, empty when it could not be read or written.

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

inline QString writeSampleMarket(const QString &folder, double pushIntervalSecs)
{
    QFile shipped(QStringLiteral(VORN_SOURCE_DIR "/tests/peers/sample_market.json"));
    if (!shipped.open(QIODevice::ReadOnly))
        return QString();
    QJsonObject market = QJsonDocument::fromJson(shipped.readAll()).object();
    if (market.isEmpty())
        return QString();
    market.insert(QStringLiteral("push_interval_s"), pushIntervalSecs);
    const QString path = folder + QStringLiteral("/market.json");
    QFile copy(path);
    if (!copy.open(QIODevice::WriteOnly) || copy.write(QJsonDocument(market).toJson()) <= 0)
        return QString();
    return path;
}
