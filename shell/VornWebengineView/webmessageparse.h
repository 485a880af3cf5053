#pragma once

#include "vornwebengineview_global.h"

#include <QMap>
#include <QRect>
#include <QString>

// One message of the web link: an ordered map from member name to member text.
// Both ends build and read their messages with it.
class VORNWEBENGINEVIEW_EXPORT WebMessageParse
{
public:
    explicit WebMessageParse(const QString &text = QString());

    QString toJson() const;

    // A failed get leaves its out argument as it was.
    bool getString(const QString &name, QString &value) const;
    bool getInt(const QString &name, int &value) const;
    bool getBool(const QString &name, bool &value) const;

    void setString(const QString &name, const QString &value);
    void setInt(const QString &name, int value);
    void setBool(const QString &name, bool value);
    // Right and bottom are inclusive: a 300x200 rectangle at 0,0 is "0,0,299,199".
    void setRect(const QString &name, const QRect &rect);

    bool isEmpty() const { return m_members.isEmpty(); }

private:
    QMap<QString, QString> m_members;
};
