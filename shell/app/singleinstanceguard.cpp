#include "singleinstanceguard.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

SingleInstanceGuard::Result SingleInstanceGuard::acquire()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        m_error = QStringLiteral("no usable runtime folder (XDG_RUNTIME_DIR)");
        return Unavailable;
    }
    m_path = QDir(folder).filePath(QString::fromLatin1(kLockName));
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
