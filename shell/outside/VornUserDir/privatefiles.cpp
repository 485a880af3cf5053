#include "privatefiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>

#include <sys/stat.h>

namespace {

constexpr QFile::Permissions kFolderMode = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
constexpr QFile::Permissions kFileMode = QFile::ReadOwner | QFile::WriteOwner;

// Qt's owner flags name the file's owner; the "user" flags name the
// process's user and are set along with them.
QFile::Permissions withUserFlags(QFile::Permissions mode)
{
    if (mode & QFile::ReadOwner)
        mode |= QFile::ReadUser;
    if (mode & QFile::WriteOwner)
        mode |= QFile::WriteUser;
    if (mode & QFile::ExeOwner)
        mode |= QFile::ExeUser;
    return mode;
}

bool setMode(const QFileInfo &info, QFile::Permissions mode)
{
    if (info.isSymLink())
        return false;
    const QFile::Permissions wanted = withUserFlags(mode);
    const QFile::Permissions all = withUserFlags(kFolderMode) | QFile::ReadGroup | QFile::WriteGroup
        | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    if ((info.permissions() & all) == wanted)
        return true;
    return QFile::setPermissions(info.absoluteFilePath(), wanted);
}

} // namespace

namespace PrivateFiles {

bool makeFolder(const QString &path)
{
    if (path.isEmpty())
        return false;
    // Without trailing separators: "link/" would be the folder it points at.
    const QString clean = QDir::cleanPath(path);
    // Every missing folder is made owner-only from its start, the missing
    // parents included, so nothing made here is ever open to others.
    QStringList missing;
    for (QString at = clean; !at.isEmpty() && !QFileInfo::exists(at) && !QFileInfo(at).isSymLink();
         at = QFileInfo(at).path()) {
        missing.prepend(at);
        if (QFileInfo(at).path() == at)
            break;
    }
    for (const QString &folder : qAsConst(missing)) {
        if (::mkdir(QFile::encodeName(folder).constData(), S_IRWXU) != 0 && errno != EEXIST)
            return false;
        setMode(QFileInfo(folder), kFolderMode);
    }
    const QFileInfo made(clean);
    if (!made.isDir())
        return false;
    setMode(made, kFolderMode);
    return true;
}

void tightenTree(const QString &path)
{
    const QFileInfo root(QDir::cleanPath(path));
    if (!root.isDir() || root.isSymLink())
        return;
    setMode(root, kFolderMode);
    QDirIterator it(root.filePath(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        if (info.isDir())
            setMode(info, kFolderMode);
        else if (info.isFile())
            setMode(info, kFileMode);
    }
}

bool makeFile(const QString &path)
{
    const QFileInfo info(QDir::cleanPath(path));
    return info.isFile() && setMode(info, kFileMode);
}

QString resolvedInside(const QString &folder, const QString &path)
{
    if (folder.isEmpty() || path.isEmpty())
        return QString();
    const QString base = QFileInfo(folder).canonicalFilePath();
    const QString real = QFileInfo(path).canonicalFilePath();
    // The root as the folder would hold every path.
    if (base.isEmpty() || real.isEmpty() || base == QLatin1String("/")
        || !real.startsWith(base + QLatin1Char('/')))
        return QString();
    return real;
}

} // namespace PrivateFiles
