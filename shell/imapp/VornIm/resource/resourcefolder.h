#pragma once

#include "vornim_global.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <set>
#include <utility>

// What the chat's resource folder holds, bounded in bytes and in files: each
// file counts as the disk blocks it takes, at least one, so that many tiny
// files cannot fill the disk's blocks or its inodes under a small byte
// count. The folder is listed once, when first used; from then on each save
// is counted here and the oldest files go until the rest fit, without
// walking the folder again. Entries that are not files (folders) are neither
// counted nor removed. Not thread-safe: its owner serialises the calls
// (ResourceHelper, under its folder mutex).
class VORNIM_EXPORT ResourceFolder
{
public:
    static constexpr qint64 kBlockBytes = 4096;

    ResourceFolder(qint64 maxBytes, int maxFiles);

    // The bytes a file of size bytes is counted as: whole blocks, at least one.
    static qint64 countedBytes(qint64 size);

    // A file of size bytes just saved as path in folder (a name directly
    // inside it): counted as the newest. The folder is listed first when it
    // was not yet, or another one was; then the oldest files are removed
    // until the rest fit both bounds, path never. Returns the paths removed.
    QStringList saved(const QString &folder, const QString &path, qint64 size);

    // The files counted, and their bytes as counted.
    int fileCount() const { return int(m_byName.size()); }
    qint64 countedTotal() const { return m_total; }

private:
    struct Entry
    {
        qint64 age = 0; // larger is newer
        qint64 counted = 0;
    };

    void list(const QString &folder);
    void count(const QString &name, qint64 age, qint64 size);
    void forget(const QString &name);
    QStringList trim(const QString &keep);

    const qint64 m_maxBytes;
    const int m_maxFiles;
    QString m_folder;
    bool m_listed = false;
    QHash<QString, Entry> m_byName;
    std::set<std::pair<qint64, QString>> m_byAge; // oldest first
    qint64 m_total = 0;
    qint64 m_newestAge = 0;
};
