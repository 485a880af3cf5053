#pragma once

#include "vornuserdir_global.h"

#include <QString>

// Per-installation and per-user folders.
//
// Layout below the base folder (the generic data location unless a test
// sets another with setBaseDir):
//   <base>/<root>/AllUsers/                   shared by every user
//   <base>/<root>/Users/<user id>/            the logged-in user
//   <base>/<root>/Users/<user id>/imsrc/      chat resources
// Folders are created on first request. The user folders are the owner's
// only (rwx------, their files rw-------); the first request for one in a
// run tightens what it already holds. GUI thread only.
class VORNUSERDIR_EXPORT VornUserDataMgr
{
public:
    static VornUserDataMgr *getInstance();

    void setRootName(const QString &rootName);
    QString rootName() const { return m_rootName; }

    // Ends with a separator: callers append file names directly.
    QString getAllUsersDir();
    // No trailing separator; "default" while no user is current (before
    // the first log-in, and for a guest).
    QString getCurrUserDir();
    // With false the folder itself (callers append "/thumImg" and the like);
    // with true the same folder ending with a separator.
    QString getImSrcSourceDir(bool withSeparator);

    // Seams: the base folder (tests) and the current user (set by every
    // log-in, empty for a guest).
    void setBaseDir(const QString &baseDir);
    QString baseDir() const;
    void setCurrentUserId(const QString &userId);
    QString currentUserId() const { return m_userId; }

private:
    VornUserDataMgr();
    QString rootDir() const;

    QString m_rootName;
    QString m_baseDir;
    QString m_userId;
};
