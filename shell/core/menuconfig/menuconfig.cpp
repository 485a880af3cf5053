/*
 * Loads menu definitions from a JSON file into one static map and answers lookups by menu name.
 * The first lookup triggers the load, and only a successful load sets isLoaded, so a missing or
 * unparsable file is tried again on the next lookup. After that the file is not read again.
 */
#include "menuconfig/menuconfig.h"

#include "jsonbinding/vornjsonconvert.h"
#include "vorncfg.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

bool MenuConfig::isLoaded = false;
QMap<QString, QList<MenuItemInfo>> MenuConfig::sMenuInfos;

namespace {

MenuItemInfo readAction(const QJsonObject &object)
{
    MenuItemInfo item;
    item.actionId = VornJsonConvert::toInt(object.value(QStringLiteral("action_id")));
    item.permission = object.value(QStringLiteral("permission")).toString();
    item.name = object.value(QStringLiteral("name")).toString();
    item.cmd = object.value(QStringLiteral("cmd")).toString();
    item.normalIcon = object.value(QStringLiteral("normalIcon")).toString();
    item.checkableIcon = object.value(QStringLiteral("checkableIcon")).toString();
    return item;
}

} // namespace

QList<MenuItemInfo> MenuConfig::menuItemInfo(const QString &menuName)
{
    if (!isLoaded) {
        if (!loadConfig())
            return {};
        isLoaded = true;
    }
    // An unknown name gives an empty list, the same answer as a failed load.
    return sMenuInfos.value(menuName);
}

bool MenuConfig::loadConfig()
{
    QFile file(Vorncfg::getInstance()->getMenuConfigFile());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    file.close();
    if (doc.isNull())
        return false;

    // A document whose root is not an array yields no menus yet counts as loaded. When two menus
    // share a name, the later one replaces the earlier.
    for (const QJsonValue &menuValue : doc.array()) {
        const QJsonObject menu = menuValue.toObject();
        QList<MenuItemInfo> actions;
        for (const QJsonValue &action : menu.value(QStringLiteral("actions")).toArray())
            actions.append(readAction(action.toObject()));
        sMenuInfos.insert(menu.value(QStringLiteral("name")).toString(), actions);
    }
    return true;
}
