#include "resource/resourcefolder.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

ResourceFolder::ResourceFolder(qint64 maxBytes, int maxFiles)
    : m_maxBytes(maxBytes)
    , m_maxFiles(maxFiles)
{
}

qint64 ResourceFolder::countedBytes(qint64 size)
{
    const qint64 blocks = size <= 0 ? 1 : (size + kBlockBytes - 1) / kBlockBytes;
    return blocks * kBlockBytes;
}

QStringList ResourceFolder::saved(const QString &folder, const QString &path, qint64 size)
{
    if (!m_listed || folder != m_folder)
        list(folder);
    // Newer than anything listed, whatever the clock says of the files
    // that were there.
    const qint64 age = qMax(QDateTime::currentMSecsSinceEpoch(), m_newestAge + 1);
    count(QFileInfo(path).fileName(), age, size);
    return trim(path);
}

// Once per folder; the only walk of it. The oldest by their time of change,
// as a save writes each file anew.
void ResourceFolder::list(const QString &folder)
{
    m_byName.clear();
    m_byAge.clear();
    m_total = 0;
    m_newestAge = 0;
    m_folder = folder;
    m_listed = true;
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return;
    const int fd = ::dirfd(dir);
    while (const dirent *entry = ::readdir(dir)) {
        const char *name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        struct stat info {};
        if (::fstatat(fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(info.st_mode))
            continue;
        const qint64 age = qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
        count(QFile::decodeName(name), age, qint64(info.st_size));
    }
    ::closedir(dir);
}

void ResourceFolder::count(const QString &name, qint64 age, qint64 size)
{
    forget(name);
    Entry entry;
    entry.age = age;
    entry.counted = countedBytes(size);
    m_byName.insert(name, entry);
    m_byAge.emplace(age, name);
    m_total += entry.counted;
    m_newestAge = qMax(m_newestAge, age);
}

void ResourceFolder::forget(const QString &name)
{
    const auto it = m_byName.constFind(name);
    if (it == m_byName.constEnd())
        return;
    m_byAge.erase({it->age, name});
    m_total -= it->counted;
    m_byName.erase(it);
}

QStringList ResourceFolder::trim(const QString &keep)
{
    QStringList removed;
    const QString kept = QFileInfo(keep).fileName();
    auto oldest = m_byAge.begin();
    while ((m_total > m_maxBytes || int(m_byName.size()) > m_maxFiles) && oldest != m_byAge.end()) {
        const QString name = oldest->second;
        ++oldest;
        if (name == kept)
            continue;
        const QString path = m_folder + QLatin1Char('/') + name;
        // One that cannot be removed is no longer counted either: trying it
        // at every save would not free it, and would take the newer ones.
        if (::unlink(QFile::encodeName(path).constData()) == 0)
            removed.append(path);
        forget(name);
    }
    return removed;
}
