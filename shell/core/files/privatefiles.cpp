#include "privatefiles.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

#include <cerrno>

#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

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

bool present(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// rename(2) itself: a folder or a link moves as it is, nothing is copied.
bool renamePath(const QString &from, const QString &to)
{
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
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

void applyProgramMask()
{
    ::umask(S_IRWXG | S_IRWXO);
}

bool makeFolder(const QString &path)
{
    if (path.isEmpty())
        return false;
    // Without trailing separators: "link/" would be the folder it points at.
    const QString clean = QDir::cleanPath(path);
    return QDir().mkpath(clean) && QFileInfo(clean).isDir();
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

bool commitWhole(QSaveFile &file, QString *reason)
{
    auto failed = [&](const QString &why) {
        if (reason)
            *reason = why;
        file.cancelWriting();
        file.commit(); // ends the cancelled write: the temporary is removed
        return false;
    };
    if (!file.isOpen())
        return failed(file.errorString().isEmpty() ? QStringLiteral("not open") : file.errorString());
    if (file.error() != QFileDevice::NoError)
        return failed(file.errorString());
    // Qt 5.15's commit() flushes the buffered bytes without looking at the
    // result: a disk that fills up there would get a cut file renamed over
    // the good one. Everything reaches the disk here first.
    if (!file.flush())
        return failed(file.errorString());
    if (::fsync(file.handle()) != 0 && errno != EINVAL && errno != EROFS)
        return failed(QString::fromLocal8Bit(std::strerror(errno)));
    if (!file.commit()) {
        if (reason)
            *reason = file.errorString();
        return false;
    }
    return true;
}

bool canWriteIn(const QString &folder, QString *reason)
{
    auto failed = [&](const QString &why) {
        if (reason)
            *reason = why;
        return false;
    };
    if (!makeFolder(folder))
        return failed(QStringLiteral("the folder cannot be made"));
    QFile probe(QDir(folder).filePath(QStringLiteral(".write-check-%1").arg(::getpid())));
    if (!probe.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return failed(probe.errorString());
    // A page's worth: a full disk refuses it even where a few bytes still
    // fit in a block already taken.
    const QByteArray bytes(4096, 'x');
    const bool written = probe.write(bytes) == bytes.size() && probe.flush() && ::fsync(probe.handle()) == 0;
    const QString why = written ? QString() : (probe.error() != QFileDevice::NoError ? probe.errorString()
                                                                                      : QString::fromLocal8Bit(std::strerror(errno)));
    probe.close();
    probe.remove();
    return written || failed(why);
}

QString keepAside(const QString &path, const QStringList &companionSuffixes)
{
    // Without trailing separators: "link/" would be what the link points at.
    const QString file = QDir::cleanPath(path);
    if (path.isEmpty() || !present(file))
        return QString();
    const auto taken = [&companionSuffixes](const QString &name) {
        if (present(name))
            return true;
        for (const QString &suffix : companionSuffixes) {
            if (present(name + suffix))
                return true;
        }
        return false;
    };
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString base = file + QStringLiteral(".damaged-") + stamp;
    QString aside = base;
    for (int n = 1; taken(aside); ++n)
        aside = base + QLatin1Char('-') + QString::number(n);
    if (!renamePath(file, aside))
        return QString();
    QStringList moved;
    for (const QString &suffix : companionSuffixes) {
        if (!present(file + suffix))
            continue;
        if (!renamePath(file + suffix, aside + suffix)) {
            for (const QString &back : qAsConst(moved))
                renamePath(aside + back, file + back);
            renamePath(aside, file);
            return QString();
        }
        moved << suffix;
    }
    return aside;
}

bool saveWhole(const QString &path, const QByteArray &bytes, QString *reason, bool *opened)
{
    QSaveFile file(path);
    const bool open = file.open(QIODevice::WriteOnly);
    if (opened)
        *opened = open;
    if (!open) {
        if (reason)
            *reason = file.errorString();
        return false;
    }
    if (file.write(bytes) != bytes.size()) {
        const QString why = file.errorString();
        file.cancelWriting();
        file.commit();
        if (reason)
            *reason = why.isEmpty() ? QStringLiteral("short write") : why;
        return false;
    }
    return commitWhole(file, reason);
}

} // namespace PrivateFiles
