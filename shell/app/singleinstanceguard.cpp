#include "singleinstanceguard.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString SingleInstanceGuard::lockFilePath(QString *error)
{
    // A runtime folder the session names is the only place a second copy of
    // the same session looks: falling back elsewhere would let two run.
    const QString named = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString folder = named.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) : named;
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        if (error)
            *error = QStringLiteral("the runtime folder %1 is not a usable folder").arg(folder);
        return QString();
    }
    return QDir(folder).filePath(QString::fromLatin1(kLockName));
}

SingleInstanceGuard::Result SingleInstanceGuard::acquire()
{
    m_path = lockFilePath(&m_error);
    if (m_path.isEmpty())
        return Unavailable;
    m_lock.reset(new QLockFile(m_path));
    // A running copy holds its lock for as long as it runs: only a lock whose
    // process is gone counts as stale, never an old one.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0))
        return Acquired;
    switch (m_lock->error()) {
    case QLockFile::LockFailedError:
        return AlreadyRunning;
    case QLockFile::PermissionError:
        m_error = QStringLiteral("cannot create the lock file %1: permission denied").arg(m_path);
        return Unavailable;
    default:
        m_error = QStringLiteral("cannot create the lock file %1").arg(m_path);
        return Unavailable;
    }
}
