#pragma once

// What the history panel needs of the chat contact cache: the user record of
// a uid (the own record for the own uid), a head picture file, and the
// shared downloader. Hosts install the cache's answers once; until then a
// uid reads as a default record, without picture, and pictures come through
// a downloader of the panel library's own.

#include "vornim_global.h"
#include "immsgmanager/imrecords.h"

#include <QString>

#include <functional>

class ResourceHelper;

struct HistoryDirectory
{
    std::function<UserBaseInfo(quint64 uid)> user;
    std::function<QString(quint64 uid)> headIcon;
    std::function<ResourceHelper *()> downloader;
};

VORNIM_EXPORT void setHistoryDirectory(const HistoryDirectory &directory);
VORNIM_EXPORT const HistoryDirectory &historyDirectory();
