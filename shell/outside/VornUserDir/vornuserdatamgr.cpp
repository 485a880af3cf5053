#include "vornuserdatamgr.h"

#include "privatefiles.h"

#include <QDir>
#include <QSet>
#include <QStandardPaths>

namespace {
const char kDefaultUser[] = "default";

QString ensured(const QString &path)
{
    QDir().mkpath(path);
    return path;
}

// A user's folder and all it holds belong to that person alone. The first
// use in a run (the start, a log-in) also tightens what is already there.
QString ensuredPrivate(const QString &path)
{
    static auto *tightened = new QSet<QString>; // see getAllUsersDir
    PrivateFiles::makeFolder(path);
    if (!tightened->contains(path)) {
        PrivateFiles::tightenTree(path);
        tightened->insert(path);
    }
    return path;
}

// A user id names a folder: keep it to one plain path component.
QString safeComponent(const QString &name)
{
    QString out;
    for (const QChar c : name) {
        if (c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('-') || c == QLatin1Char('.'))
            out.append(c);
        else
            out.append(QLatin1Char('_'));
    }
    if (out.isEmpty() || out == QLatin1String(".") || out == QLatin1String(".."))
        return QString::fromLatin1(kDefaultUser);
    return out;
}
} // namespace

VornUserDataMgr *VornUserDataMgr::getInstance()
{
    // Never destroyed, like what it hands out below: the program saves its
    // settings from an exit() (a lost display) at any moment, also after
    // the statics built since the start have been destroyed.
    static auto *instance = new VornUserDataMgr;
    return instance;
}

VornUserDataMgr::VornUserDataMgr()
    : m_rootName(QStringLiteral("qenlora"))
{
}

void VornUserDataMgr::setRootName(const QString &rootName)
{
    m_rootName = safeComponent(rootName);
}

void VornUserDataMgr::setBaseDir(const QString &baseDir)
{
    m_baseDir = baseDir;
}

QString VornUserDataMgr::baseDir() const
{
    if (!m_baseDir.isEmpty())
        return m_baseDir;
    const QString location = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return location.isEmpty() ? QDir::homePath() : location;
}

void VornUserDataMgr::setCurrentUserId(const QString &userId)
{
    m_userId = userId;
}

QString VornUserDataMgr::rootDir() const
{
    return QDir::cleanPath(baseDir() + QLatin1Char('/') + m_rootName);
}

QString VornUserDataMgr::getAllUsersDir()
{
    // The first request of a run (the start) also tightens the user
    // folders an earlier run or version left open to others.
    static auto *started = new QSet<QString>;
    const QString root = rootDir();
    if (!started->contains(root)) {
        started->insert(root);
        PrivateFiles::tightenTree(root + QStringLiteral("/Users"));
    }
    return ensured(root + QStringLiteral("/AllUsers")) + QLatin1Char('/');
}

QString VornUserDataMgr::getCurrUserDir()
{
    const QString user = m_userId.isEmpty() ? QString::fromLatin1(kDefaultUser) : safeComponent(m_userId);
    const QString users = rootDir() + QStringLiteral("/Users");
    PrivateFiles::makeFolder(users);
    return ensuredPrivate(users + QLatin1Char('/') + user);
}

QString VornUserDataMgr::getImSrcSourceDir(bool withSeparator)
{
    const QString dir = getCurrUserDir() + QStringLiteral("/imsrc");
    PrivateFiles::makeFolder(dir);
    return withSeparator ? dir + QLatin1Char('/') : dir;
}
