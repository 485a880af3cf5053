#pragma once

// Looks at files a test run left behind as an outsider would: a database
// through the sqlite3 command, a path's permission bits through stat.
// Header-only; include with ${PROJECT_SOURCE_DIR}/tests/helpers on the path.

#include <QFile>
#include <QProcess>
#include <QString>

#include <sys/stat.h>

namespace FileChecks {

// One answer of the sqlite3 command on a database file, trimmed; a line
// starting "sqlite3 failed: " when the command failed.
inline QString sqlite(const QString &file, const QString &statement)
{
    // The program writes the file while tests read it: wait out its
    // transactions as any second reader of the file would.
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {QStringLiteral("-cmd"), QStringLiteral(".timeout 10000"), file, statement});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return QStringLiteral("sqlite3 failed: ") + QString::fromUtf8(p.readAllStandardError());
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// The permission bits of a path (a link itself, not what it points at);
// -1 when it is not there.
inline int modeOf(const QString &path)
{
    struct stat st = {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

// A mode as a message shows it: "0700", or "missing" for -1.
inline QString octal(int mode)
{
    return mode < 0 ? QStringLiteral("missing") : QStringLiteral("0%1").arg(mode, 0, 8);
}

} // namespace FileChecks
