#pragma once

#include "vorncore_global.h"

#include <QList>
#include <QMap>
#include <QString>

struct MenuItemInfo
{
    int actionId = 0;
    QString name;
    bool visible = true;
    bool checkable = false;
    bool checked = false;
    QString permission;
    QString normalIcon;
    QString checkableIcon;
    QString cmd;
};

// Menus described by cfg/menus.json, read on the first request that finds
// the file. GUI thread only.
class VORNCORE_EXPORT MenuConfig
{
public:
    MenuConfig() = default;

    static QList<MenuItemInfo> menuItemInfo(const QString &menuName);

    static bool isLoaded;
    static QMap<QString, QList<MenuItemInfo>> sMenuInfos;

private:
    static bool loadConfig();
};
