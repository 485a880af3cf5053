/*
 * Turns the entries of a JSON shortcut file into key shortcuts on the parent widget. The manager's
 * constructor reads the file through initNativeKeys, which makes one CustomShortCut for each entry
 * marked modify. A key press emits that entry's command, and the slot chosen from its history flag
 * at connect time either broadcasts the parsed message or sends it to the target it names.
 */
#include "shortcut.h"

#include "vorncfg.h"

#include <QDebug>
#include <QFile>
#include <QJsonDocument>
#include <QKeySequence>
#include <QVariantMap>
#include <QWidget>

CustomShortCut::CustomShortCut(const ShortCutEntry &entry, QWidget *parent)
    : QShortcut(parent)
    , m_name(entry.name)
    , m_value(entry.value)
    , m_command(entry.command)
    , m_modify(entry.modify)
    , m_enable(entry.enable)
{
    if (m_modify)
        setKey(QKeySequence::fromString(m_value, QKeySequence::NativeText));
    connect(this, &QShortcut::activated, this, [this] {
        if (m_modify && m_enable)
            emit shortCutActived(m_command);
    });
}

ShortCutManager::ShortCutManager(QObject *parent)
    : QObject(parent)
    , VornObject(QString())
    , m_parentWidget(qobject_cast<QWidget *>(parent))
{
    // The initialiser list has set m_parentWidget by now; a parent that is not a widget leaves it
    // null, and then no shortcut is made.
    initNativeKeys();
}

ShortCutManager::~ShortCutManager()
{
    // The shortcuts are children of the main window and go with it.
    m_shortcuts.clear();
}

QList<ShortCutEntry> ShortCutManager::parseEntries(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        return {};
    QList<ShortCutEntry> entries;
    const QVariantList keys = doc.toVariant().toMap().value(QStringLiteral("keys")).toList();
    for (const QVariant &item : keys) {
        // An item that is not an object becomes an empty map and still yields an entry, with empty
        // strings and false flags; initNativeKeys skips it because modify is false.
        const QVariantMap map = item.toMap();
        ShortCutEntry entry;
        entry.name = map.value(QStringLiteral("name")).toString();
        entry.value = map.value(QStringLiteral("value")).toString();
        entry.command = map.value(QStringLiteral("command")).toString();
        entry.modify = map.value(QStringLiteral("modify")).toBool();
        entry.enable = map.value(QStringLiteral("enable")).toBool();
        entry.history = map.value(QStringLiteral("history")).toBool();
        entries.append(entry);
    }
    return entries;
}

void ShortCutManager::initNativeKeys()
{
    QFile file(Vorncfg::getInstance()->getShortCutCfgPath());
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug() << "file open failed..." << file.errorString();
        return;
    }
    const QByteArray json = file.readAll();
    file.close();
    // Parsed here only for the error text: parseEntries answers malformed JSON with an empty list
    // and no reason, so the loop below then does nothing.
    QJsonParseError error;
    QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        Vorncfg::warnUnreadableCfg(file.fileName(), error.errorString());
    if (!m_parentWidget)
        return;
    for (const ShortCutEntry &entry : parseEntries(json)) {
        if (!entry.modify)
            continue;
        auto *shortcut = new CustomShortCut(entry, m_parentWidget);
        m_shortcuts.append(shortcut);
        connect(shortcut, &CustomShortCut::shortCutActived, this,
                entry.history ? &ShortCutManager::sendRecorded : &ShortCutManager::onShortCutActived);
    }
}

void ShortCutManager::onShortCutActived(const QString &command)
{
    QString name;
    std::map<QString, QString> params;
    VornObject::parseMsg(command, name, params);
    broadcastMessage(params);
}

void ShortCutManager::sendRecorded(const QString &command)
{
    QString target;
    std::map<QString, QString> params;
    VornObject::parseMsg(command, target, params);
    if (target.isEmpty()) {
        broadcastMessage(params);
        return;
    }
    // As the menus do: a switch to the page already shown is no step back.
    const auto page = params.find(QStringLiteral("page_id"));
    // With page 12 shown, a command with page_id=12 is sent unrecorded and one with page_id=13
    // recorded; a command without page_id is recorded too.
    const bool record = page == params.end() || page->second.toInt() != getGlobalPageId();
    sendMessage(target, params, record);
}
