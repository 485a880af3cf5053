#pragma once

#include "vorncore_global.h"

#include <QJsonObject>
#include <QString>

// The public IP-lookup reply: one text key, "cip".
class VORNCORE_EXPORT PublicIpResult : public QJsonObject
{
public:
    PublicIpResult() = default;
    explicit PublicIpResult(const QJsonObject &object);

    bool has_cip() const;
    QString cip() const;
    void set_cip(const QString &value);

private:
    const PublicIpResult *m_fallback = nullptr;
};
