/*
 * Checks how menus are read from cfg/menus.json below the application folder and turned into item
 * lists. A lookup by menu name loads the file on first use into static members, isLoaded and
 * sMenuInfos; after a successful load later lookups answer from there, after a failed one the next
 * lookup tries again. That state outlives a test, so init clears it and removes the cfg folder,
 * and each row starts unloaded and without a file.
 */
#include "menuconfig/menuconfig.h"
#include "vorncfg.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

Q_DECLARE_METATYPE(QList<MenuItemInfo>)

namespace {

// The last three flags stand without separators: an item with nothing but defaults reads
// 0||||||100, that is id 0, five empty texts, visible, not checkable, not checked.
QString describe(const QList<MenuItemInfo> &items)
{
    QStringList out;
    for (const MenuItemInfo &item : items) {
        out.append(QStringLiteral("%1|%2|%3|%4|%5|%6|%7%8%9")
                       .arg(item.actionId)
                       .arg(item.name, item.permission, item.cmd, item.normalIcon, item.checkableIcon)
                       .arg(int(item.visible))
                       .arg(int(item.checkable))
                       .arg(int(item.checked)));
    }
    return out.join(QLatin1Char(';'));
}

} // namespace

class tst_MenuConfig : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void fileContents_data();
    void fileContents();
    void unloadableFileIsRetried_data();
    void unloadableFileIsRetried();
    void loadedOnce();
    void shippedFileLoads();

private:
    void writeMenus(const QByteArray &bytes);

    QTemporaryDir m_appDir;
};

void tst_MenuConfig::initTestCase()
{
    QVERIFY(m_appDir.isValid());
    Vorncfg::getInstance()->setApplicationDirForTest(m_appDir.path());
}

void tst_MenuConfig::init()
{
    // Set again for each row, because shippedFileLoads points the folder at the source tree.
    Vorncfg::getInstance()->setApplicationDirForTest(m_appDir.path());
    MenuConfig::isLoaded = false;
    MenuConfig::sMenuInfos.clear();
    QDir(m_appDir.filePath(QStringLiteral("cfg"))).removeRecursively();
}

// A failed check here leaves just this helper; the calling test is marked failed but runs on.
void tst_MenuConfig::writeMenus(const QByteArray &bytes)
{
    QVERIFY(QDir().mkpath(m_appDir.filePath(QStringLiteral("cfg"))));
    QFile file(m_appDir.filePath(QStringLiteral("cfg/menus.json")));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}

void tst_MenuConfig::fileContents_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QString>("expected");

    const QByteArray full = R"([{"name": "kline", "actions": [
        {"action_id": 3, "name": "复制", "permission": "p1", "cmd": "copy?x=1",
         "normalIcon": "a.png", "checkableIcon": "b.png"},
        {"name": "only name"}]}])";
    QTest::newRow("all keys") << full << "kline"
                              << QStringLiteral("3|复制|p1|copy?x=1|a.png|b.png|100;0|only name|||||100");
    QTest::newRow("unknown menu") << full << "other" << QString();
    // The second m replaces the first instead of adding to it, so action 1 is gone.
    QTest::newRow("later menu wins")
        << QByteArray(R"([{"name": "m", "actions": [{"action_id": 1}]}, {"name": "m", "actions": [{"action_id": 2}]}])")
        << "m" << QStringLiteral("2||||||100");
    // Values are not converted between JSON types: the text 5 gives id 0 and the number 7 an empty
    // name.
    QTest::newRow("action id as text")
        << QByteArray(R"([{"name": "m", "actions": [{"action_id": "5", "name": 7}]}])") << "m"
        << QStringLiteral("0||||||100");
    // An id that is not whole or does not fit an int becomes 0; a negative one is kept.
    QTest::newRow("action id fraction and huge")
        << QByteArray(R"([{"name": "m", "actions": [{"action_id": 2.5}, {"action_id": 1e40}, {"action_id": -4}]}])")
        << "m" << QStringLiteral("0||||||100;0||||||100;-4||||||100");
    QTest::newRow("actions not an array")
        << QByteArray(R"([{"name": "m", "actions": {"action_id": 1}}])") << "m" << QString();
    QTest::newRow("non-object action reads as defaults")
        << QByteArray(R"([{"name": "m", "actions": [1, "x"]}])") << "m" << QStringLiteral("0||||||100;0||||||100");
    QTest::newRow("non-object menu is unnamed")
        << QByteArray(R"([5, {"name": "m", "actions": [{"action_id": 9}]}])") << "" << QString();
    // Still a successful load: fileContents expects isLoaded for this row too, unlike for text
    // that does not parse.
    QTest::newRow("top-level object loads no menus")
        << QByteArray(R"({"name": "m", "actions": [{"action_id": 9}]})") << "m" << QString();
}

void tst_MenuConfig::fileContents()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, menu);
    QFETCH(QString, expected);

    writeMenus(file);
    QCOMPARE(describe(MenuConfig::menuItemInfo(menu)), expected);
    QVERIFY(MenuConfig::isLoaded);
}

void tst_MenuConfig::unloadableFileIsRetried_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("exists");

    QTest::newRow("missing") << QByteArray() << false;
    QTest::newRow("not json") << QByteArray("[{\"name\": ") << true;
    QTest::newRow("empty") << QByteArray() << true;
    // The length is given because the literal holds a zero byte, where a plain C string would end
    // after two bytes.
    QTest::newRow("binary") << QByteArray("\xff\xfe\x00\x01", 4) << true;
}

void tst_MenuConfig::unloadableFileIsRetried()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, exists);

    if (exists)
        writeMenus(file);
    QVERIFY(MenuConfig::menuItemInfo(QStringLiteral("m")).isEmpty());
    QVERIFY(!MenuConfig::isLoaded);
    QVERIFY(MenuConfig::menuItemInfo(QStringLiteral("m")).isEmpty());

    writeMenus(R"([{"name": "m", "actions": [{"action_id": 4}]}])");
    QCOMPARE(describe(MenuConfig::menuItemInfo(QStringLiteral("m"))), QStringLiteral("4||||||100"));
    QVERIFY(MenuConfig::isLoaded);
}

void tst_MenuConfig::loadedOnce()
{
    writeMenus(R"([{"name": "m", "actions": [{"action_id": 1}]}])");
    QCOMPARE(MenuConfig::menuItemInfo(QStringLiteral("m")).size(), 1);
    writeMenus(R"([{"name": "m", "actions": [{"action_id": 1}, {"action_id": 2}]}, {"name": "n"}])");
    QCOMPARE(MenuConfig::menuItemInfo(QStringLiteral("m")).size(), 1);
    // Looks into the map itself: n has no actions, so a lookup through menuItemInfo would be empty
    // whether or not the file had been read again.
    QVERIFY(!MenuConfig::sMenuInfos.contains(QStringLiteral("n")));
}

void tst_MenuConfig::shippedFileLoads()
{
    Vorncfg::getInstance()->setApplicationDirForTest(QStringLiteral(VORN_SOURCE_DIR "/shell"));
    // The name asked for does not matter, the lookup just sets off the load. A missing or
    // malformed shipped file would leave isLoaded false.
    MenuConfig::menuItemInfo(QStringLiteral("any"));
    QVERIFY(MenuConfig::isLoaded);
}

QTEST_GUILESS_MAIN(tst_MenuConfig)
#include "tst_menuconfig.moc"
