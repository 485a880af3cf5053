#pragma once

#include <QLockFile>
#include <QScopedPointer>
#include <QString>

// One running copy per user: a lock file in the user's runtime folder. The
// lock goes with the process however it ends, so a lock left by a crashed
// copy is taken over.
class SingleInstanceGuard
{
public:
    enum Result { Acquired, AlreadyRunning, Unavailable };

    static constexpr const char *kLockName = "qenlora.lock";

    // Where the lock of this user's session is; empty, with *error saying
    // why, when the session has no usable runtime folder. The run command
    // asks the program for it (Tarvo --lock-path) rather than repeat it.
    static QString lockFilePath(QString *error = nullptr);

    Result acquire();
    // Why the lock could not be taken or created (Unavailable only).
    QString errorText() const { return m_error; }
    QString lockPath() const { return m_path; }

private:
    QScopedPointer<QLockFile> m_lock;
    QString m_path;
    QString m_error;
};
