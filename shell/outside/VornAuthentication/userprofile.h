/*
 * Holds the signed-in user's id, nickname, mobile number and picture path as one plain value that
 * is passed around by copy.
 */
#pragma once

#include <QString>
#include <QtGlobal>

namespace VornAuthen {

// The signed-in user's profile; it starts with the user's id.
struct UserProfile
{
    UserProfile() = default;
    // Leaves uid at 0, so the id must be set separately.
    UserProfile(const QString &nickname, const QString &mobile = QString(), const QString &headPath = QString())
        : nickname(nickname), mobile(mobile), headPath(headPath)
    {
    }
    UserProfile(quint64 uid, const QString &nickname, const QString &mobile, const QString &headPath)
        : uid(uid), nickname(nickname), mobile(mobile), headPath(headPath)
    {
    }

    quint64 uid = 0;
    QString nickname;
    QString mobile;
    QString headPath;
};

} // namespace VornAuthen
