/*
 * Tests the configuration singleton Vorncfg against real files in two temporary folders, one for
 * the application and one for user data. A typical test writes JSON files, calls loadCfg and
 * compares the getters, the saved files or the messages logged on the way. initTestCase redirects
 * the singletons once; init then resets Vorncfg, deletes old files and empties the message list
 * before each test, so files must be written after init and before the read that should see them.
 * A message handler collects Qt messages in g_messages, which the logging tests drain through
 * takeMessages.
 */
#include "log/vornlog.h"
#include "log/vornlogguard.h"
#include "vorncfg.h"
#include "vornuserdatamgr.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <algorithm>

namespace {

// Qt calls the message handler on whichever thread logs, so access to g_messages goes through this
// lock.
QMutex g_messagesLock;
QStringList g_messages;

void captureMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    QMutexLocker lock(&g_messagesLock);
    g_messages.append(message);
}

// Swapping hands over the list and leaves it empty in one locked step. A call thus returns the
// messages since the previous one, and none can slip in between copying and clearing.
QStringList takeMessages()
{
    QMutexLocker lock(&g_messagesLock);
    QStringList out;
    out.swap(g_messages);
    return out;
}

// Flattens the struct so that one comparison covers the listed fields and loops can look them up
// by name. A field added to ServerInfo goes unchecked until it is listed here.
QVariantMap fieldsOf(const ServerInfo &s)
{
    return {
        {QStringLiteral("updateVersion"), s.updateVersion},
        {QStringLiteral("authUrl"), s.authUrl},
        {QStringLiteral("apiUrl"), s.apiUrl},
        {QStringLiteral("dataServerIp"), s.dataServerIp},
        {QStringLiteral("dataServerPort"), s.dataServerPort},
        {QStringLiteral("countInfoUrl"), s.countInfoUrl},
        {QStringLiteral("plateInfoUrl"), s.plateInfoUrl},
        {QStringLiteral("indexInfoUrl"), s.indexInfoUrl},
        {QStringLiteral("indexStocksUrl"), s.indexStocksUrl},
        {QStringLiteral("stockInfoUrl"), s.stockInfoUrl},
        {QStringLiteral("plateChainUrl"), s.plateChainUrl},
        {QStringLiteral("infoSysUrl"), s.infoSysUrl},
        {QStringLiteral("infoSysH5Url"), s.infoSysH5Url},
        {QStringLiteral("infoQuoteUrl"), s.infoQuoteUrl},
        {QStringLiteral("dumpUrl"), s.dumpUrl},
        {QStringLiteral("statisticsUrl"), s.statisticsUrl},
        {QStringLiteral("fileServerUp"), s.fileServerUp},
        {QStringLiteral("fileServerDown"), s.fileServerDown},
        {QStringLiteral("qaQuestionIp"), s.qaQuestionIp},
        {QStringLiteral("indChainRootUrl"), s.indChainRootUrl},
    };
}

// Paired by index with kReferenceSuffixes: entry 1, plateInfoUrl, is the base address followed by
// /getfile/plateinfo. The two lists have to change together and keep the same order.
const QStringList kReferenceFields = {
    QStringLiteral("countInfoUrl"),  QStringLiteral("plateInfoUrl"), QStringLiteral("indexInfoUrl"),
    QStringLiteral("indexStocksUrl"), QStringLiteral("stockInfoUrl"), QStringLiteral("plateChainUrl"),
};
const QStringList kReferenceSuffixes = {
    QStringLiteral("/getfile/content-with-count"), QStringLiteral("/getfile/plateinfo"),
    QStringLiteral("/getfile/indexinfo"),          QStringLiteral("/getfile/indexstocks"),
    QStringLiteral("/getfile/stockinfo"),          QStringLiteral("/getfile/platechain"),
};

} // namespace

class tst_Vorncfg : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test gives these three names a special role: initTestCase runs once at the start,
    // cleanupTestCase once at the end, and init before each test function. For a data-driven test
    // init runs again for each row.
    void initTestCase();
    void init();
    void cleanupTestCase();

    void everyServerKeyLandsInItsField();
    void serverEdgeCases_data();
    void serverEdgeCases();
    void missingFilesGiveEmptyValues();
    void textMapValues_data();
    void textMapValues();
    void textMapsKeepContentOnBadFile();
    void indChainRootUrl_data();
    void indChainRootUrl();
    void editionTable_data();
    void editionTable();
    void pathGetters();
    void guideMerging();
    void guideFileSkipsBadElements();
    void guideSaveRewritesWholeFile();
    void guideSaveReportsOpenFailure();
    void favouriteGuide_data();
    void favouriteGuide();
    void hotInfoDebugUrl_data();
    void hotInfoDebugUrl();
    void logGuardMeasuresWallClock();
    void readServerIsGuardedOnEveryPath();
    void secretsNeverReachALog();
    void unreadableCfgIsNamedOnce();

private:
    QString appFile(const QString &relative) const { return m_appDir.path() + QLatin1Char('/') + relative; }
    void writeApp(const QString &relative, const QByteArray &bytes);
    void writeAllUsers(const QString &name, const QByteArray &bytes);
    QString allUsers(const QString &name) const;

    // QTemporaryDir deletes its folder on destruction. Two separate folders keep shipped and user
    // files of the same name, such as guide.json, apart.
    QTemporaryDir m_appDir;
    QTemporaryDir m_baseDir;
    QtMessageHandler m_previousHandler = nullptr;
};

void tst_Vorncfg::initTestCase()
{
    QVERIFY(m_appDir.isValid());
    QVERIFY(m_baseDir.isValid());
    Vorncfg::getInstance()->setApplicationDirForTest(m_appDir.path());
    VornUserDataMgr::getInstance()->setBaseDir(m_baseDir.path());
    m_previousHandler = qInstallMessageHandler(captureMessage);
}

void tst_Vorncfg::cleanupTestCase()
{
    // If initTestCase stopped before installing the capture, m_previousHandler is still null, and
    // Qt then goes back to its default handler.
    qInstallMessageHandler(m_previousHandler);
}

void tst_Vorncfg::init()
{
    Vorncfg::getInstance()->resetForTest();
    // removeRecursively also reports success for a folder that does not exist, so the first run
    // passes. In the application folder just cfg goes; a log folder beside it stays.
    QVERIFY(QDir(appFile(QStringLiteral("cfg"))).removeRecursively());
    QVERIFY(QDir(VornUserDataMgr::getInstance()->getAllUsersDir()).removeRecursively());
    // Comes last so that messages logged during the steps above do not count towards the test.
    takeMessages();
}

// Creates the parent folder first, as init has deleted cfg and QFile creates no folders. The file
// closes when the helper returns, so the content is written out before a reader opens it. A failed
// check here ends the helper and records the failure, but the calling test goes on.
void tst_Vorncfg::writeApp(const QString &relative, const QByteArray &bytes)
{
    const QString path = appFile(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}

QString tst_Vorncfg::allUsers(const QString &name) const
{
    return VornUserDataMgr::getInstance()->getAllUsersDir() + name;
}

// Makes no folder itself, unlike writeApp. init has removed the folder, so opening works only if
// getAllUsersDir, called through allUsers, has put it back; its path must also end in a separator,
// because allUsers just appends the name.
void tst_Vorncfg::writeAllUsers(const QString &name, const QByteArray &bytes)
{
    QFile file(allUsers(name));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}

// Gives the keys different values, so a value stored in the wrong field is noticed.
// Static_Stock_Url is one key that feeds six fields, which differ by suffix.
void tst_Vorncfg::everyServerKeyLandsInItsField()
{
    writeApp(QStringLiteral("cfg/server.json"), R"({
        "Update_Version": "uv", "Auth_Url": "auth", "Api_Url": "api",
        "Data_Server": {"IP": "10.0.0.9", "Port": 9100},
        "Static_Stock_Url": "http://s", "Info_Sys_Url": "isys", "Info_Sys_H5_Url": "ih5",
        "Info_Quote_Url": "iq", "Dump_Url": "dump", "Statistics_Url": "stat",
        "FileServer_Up": "up", "FileServer_Down": "down", "qaquestionIp": "qa",
        "IndChainRootUrl": "chain"})");
    Vorncfg::getInstance()->loadCfg();

    const QVariantMap expected{
        {QStringLiteral("updateVersion"), QStringLiteral("uv")},
        {QStringLiteral("authUrl"), QStringLiteral("auth")},
        {QStringLiteral("apiUrl"), QStringLiteral("api")},
        {QStringLiteral("dataServerIp"), QStringLiteral("10.0.0.9")},
        {QStringLiteral("dataServerPort"), 9100},
        {QStringLiteral("countInfoUrl"), QStringLiteral("http://s/getfile/content-with-count")},
        {QStringLiteral("plateInfoUrl"), QStringLiteral("http://s/getfile/plateinfo")},
        {QStringLiteral("indexInfoUrl"), QStringLiteral("http://s/getfile/indexinfo")},
        {QStringLiteral("indexStocksUrl"), QStringLiteral("http://s/getfile/indexstocks")},
        {QStringLiteral("stockInfoUrl"), QStringLiteral("http://s/getfile/stockinfo")},
        {QStringLiteral("plateChainUrl"), QStringLiteral("http://s/getfile/platechain")},
        {QStringLiteral("infoSysUrl"), QStringLiteral("isys")},
        {QStringLiteral("infoSysH5Url"), QStringLiteral("ih5")},
        {QStringLiteral("infoQuoteUrl"), QStringLiteral("iq")},
        {QStringLiteral("dumpUrl"), QStringLiteral("dump")},
        {QStringLiteral("statisticsUrl"), QStringLiteral("stat")},
        {QStringLiteral("fileServerUp"), QStringLiteral("up")},
        {QStringLiteral("fileServerDown"), QStringLiteral("down")},
        {QStringLiteral("qaQuestionIp"), QStringLiteral("qa")},
        {QStringLiteral("indChainRootUrl"), QStringLiteral("chain")},
    };
    QCOMPARE(fieldsOf(Vorncfg::getInstance()->serverInfo()), expected);

    QString up, down;
    Vorncfg::getInstance()->getFileServerPath(up, down);
    QCOMPARE(up, QStringLiteral("up"));
    QCOMPARE(down, QStringLiteral("down"));
    QCOMPARE(Vorncfg::getInstance()->getQaQuestionIp(), QStringLiteral("qa"));
}

void tst_Vorncfg::serverEdgeCases_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("referenceBase"); // what precedes each "/getfile/..." suffix
    QTest::addColumn<QString>("dataServerIp");
    QTest::addColumn<int>("port");

    // A base that is missing, empty or not a string leaves the bare suffix, for example
    // /getfile/plateinfo, rather than an empty field.
    QTest::newRow("no Static_Stock_Url") << QByteArray(R"({"Data_Server": {"IP": "h", "Port": 1}})")
                                         << QString() << QStringLiteral("h") << 1;
    QTest::newRow("empty Static_Stock_Url") << QByteArray(R"({"Static_Stock_Url": ""})") << QString() << QString() << 0;
    // The base is joined as it stands, so one that ends in a slash gives a double slash before
    // getfile.
    QTest::newRow("trailing slash kept") << QByteArray(R"({"Static_Stock_Url": "http://s/"})")
                                         << QStringLiteral("http://s/") << QString() << 0;
    QTest::newRow("base not a string") << QByteArray(R"({"Static_Stock_Url": 12})") << QString() << QString() << 0;
    // The port has to be a JSON number with a whole value that fits an int; text, 80.5 and 1e20
    // fall back to 0, while -1 is whole and is passed on. IP and port are judged separately, so a
    // bad IP does not discard the port beside it.
    QTest::newRow("port as text") << QByteArray(R"({"Data_Server": {"IP": "h", "Port": "9000"}})")
                                  << QString() << QStringLiteral("h") << 0;
    QTest::newRow("port fractional") << QByteArray(R"({"Data_Server": {"Port": 80.5}})") << QString() << QString() << 0;
    QTest::newRow("port huge") << QByteArray(R"({"Data_Server": {"Port": 1e20}})") << QString() << QString() << 0;
    QTest::newRow("port negative whole") << QByteArray(R"({"Data_Server": {"Port": -1}})") << QString() << QString() << -1;
    QTest::newRow("ip not a string") << QByteArray(R"({"Data_Server": {"IP": 1, "Port": 2}})") << QString() << QString() << 2;
    QTest::newRow("Data_Server not an object") << QByteArray(R"({"Data_Server": [1, 2]})") << QString() << QString() << 0;
    QTest::newRow("array document") << QByteArray("[1, 2, 3]") << QString() << QString() << 0;
}

void tst_Vorncfg::serverEdgeCases()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, referenceBase);
    QFETCH(QString, dataServerIp);
    QFETCH(int, port);

    writeApp(QStringLiteral("cfg/server.json"), json);
    Vorncfg::getInstance()->loadCfg();
    const QVariantMap fields = fieldsOf(Vorncfg::getInstance()->serverInfo());
    for (int i = 0; i < kReferenceFields.size(); ++i)
        QCOMPARE(fields.value(kReferenceFields.at(i)).toString(), referenceBase + kReferenceSuffixes.at(i));
    QCOMPARE(fields.value(QStringLiteral("dataServerIp")).toString(), dataServerIp);
    QCOMPARE(fields.value(QStringLiteral("dataServerPort")).toInt(), port);
    // No row names Auth_Url, so this checks that an absent key leaves its field empty whatever is
    // wrong elsewhere in the document.
    QCOMPARE(fields.value(QStringLiteral("authUrl")).toString(), QString());
}

void tst_Vorncfg::missingFilesGiveEmptyValues()
{
    // The null QByteArray means that no file is written; the second entry is JSON cut off in the
    // middle. Both cases must end in the same defaults.
    for (const QByteArray &serverFile : {QByteArray(), QByteArray("{\"Auth_Url\": ")}) {
        // Called by hand because Qt Test runs init once for the whole function, and the second
        // pass has to start from a reset object without files.
        init();
        if (!serverFile.isNull())
            writeApp(QStringLiteral("cfg/server.json"), serverFile);
        auto *cfg = Vorncfg::getInstance();
        QCOMPARE(cfg->getSysTime(), qint64(0));
        cfg->loadCfg();

        const QVariantMap fields = fieldsOf(cfg->serverInfo());
        for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
            // A port of 0 turns into the text 0, which is not empty, so it needs a numeric check
            // of its own.
            if (it.key() == QLatin1String("dataServerPort"))
                QCOMPARE(it.value().toInt(), 0);
            else
                QVERIFY2(it.value().toString().isEmpty(), qPrintable(it.key()));
        }
        QCOMPARE(cfg->newProductCfg(QStringLiteral("pay")), QString());
        QCOMPARE(cfg->quoteHttpSrvCfg(QStringLiteral("klinetrain")), QString());
        const OcrInfo ocr = cfg->getOcrInfo();
        QVERIFY(ocr.appId.isEmpty() && ocr.apiKey.isEmpty() && ocr.secretKey.isEmpty());
        QVERIFY(cfg->getGuideInfos().isEmpty());
        QVERIFY(cfg->getLogCfgData().isEmpty());
        QVERIFY(cfg->showFavoriteGuid());
        QCOMPARE(cfg->hotInfoDebugUrl(), QString());
        QCOMPARE(cfg->getIndChainRootUrl(true), QStringLiteral("/"));
        QVERIFY(cfg->firstShowShortKeyList());
        QCOMPARE(cfg->getClientVersionType(), 1);
    }

    auto *cfg = Vorncfg::getInstance();
    cfg->setSysTime(1765958400);
    QCOMPARE(cfg->getSysTime(), qint64(1765958400));
    cfg->setFirstShowShortKeyList(false);
    QVERIFY(!cfg->firstShowShortKeyList());
}

void tst_Vorncfg::textMapValues_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    // Scalars become text: 1 gives 1 without a decimal point, and 1.5 and true keep their
    // spelling. Objects, arrays, null and a missing key give an empty string, so a caller cannot
    // tell those apart.
    QTest::newRow("whole number") << QByteArray(R"({"pay": 1})") << QStringLiteral("pay") << QStringLiteral("1");
    QTest::newRow("string") << QByteArray(R"({"mcgp": "abc"})") << QStringLiteral("mcgp") << QStringLiteral("abc");
    QTest::newRow("fraction") << QByteArray(R"({"pay": 1.5})") << QStringLiteral("pay") << QStringLiteral("1.5");
    QTest::newRow("boolean") << QByteArray(R"({"pay": true})") << QStringLiteral("pay") << QStringLiteral("true");
    QTest::newRow("object") << QByteArray(R"({"pay": {"a": 1}})") << QStringLiteral("pay") << QString();
    QTest::newRow("array") << QByteArray(R"({"pay": [1]})") << QStringLiteral("pay") << QString();
    QTest::newRow("null") << QByteArray(R"({"pay": null})") << QStringLiteral("pay") << QString();
    QTest::newRow("missing key") << QByteArray(R"({"pay": 1})") << QStringLiteral("mcgp") << QString();
    QTest::newRow("array document") << QByteArray("[1]") << QStringLiteral("pay") << QString();
    QTest::newRow("chinese text") << QByteArray("{\"pay\": \"\xe5\xbc\x80\"}") << QStringLiteral("pay")
                                  << QString::fromUtf8("\xe5\xbc\x80");
}

void tst_Vorncfg::textMapValues()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, key);
    QFETCH(QString, expected);

    // Both files get the same content because the two readers are expected to convert values by
    // the same rules.
    writeApp(QStringLiteral("cfg/newproduct.json"), json);
    writeApp(QStringLiteral("cfg/quotehttpaddress.json"), json);
    Vorncfg::getInstance()->loadCfg();
    QCOMPARE(Vorncfg::getInstance()->newProductCfg(key), expected);
    QCOMPARE(Vorncfg::getInstance()->quoteHttpSrvCfg(key), expected);
}

void tst_Vorncfg::textMapsKeepContentOnBadFile()
{
    auto *cfg = Vorncfg::getInstance();
    writeApp(QStringLiteral("cfg/newproduct.json"), R"({"pay": 1, "mcgp": 0})");
    writeApp(QStringLiteral("cfg/quotehttpaddress.json"), R"({"klinetrain": "http://127.0.0.1:1/k"})");
    cfg->loadCfg();

    // The readers are then called directly, without a reset. Parsing fails and the values of the
    // first load must remain, so a reader may not clear its map before it knows that the new file
    // is good.
    writeApp(QStringLiteral("cfg/newproduct.json"), R"({"pay": 1, )");
    writeApp(QStringLiteral("cfg/quotehttpaddress.json"), "not json");
    cfg->readNewProductCfg();
    cfg->readQuoteHttpSrvCfg();
    QCOMPARE(cfg->newProductCfg(QStringLiteral("pay")), QStringLiteral("1"));
    QCOMPARE(cfg->quoteHttpSrvCfg(QStringLiteral("klinetrain")), QStringLiteral("http://127.0.0.1:1/k"));

    // A later file replaces the keys it names and keeps the others.
    writeApp(QStringLiteral("cfg/newproduct.json"), R"({"pay": 2})");
    // A good file is merged into the map: pay goes from 1 to 2, while mcgp keeps its 0 although
    // the new file does not name it.
    cfg->readNewProductCfg();
    QCOMPARE(cfg->newProductCfg(QStringLiteral("pay")), QStringLiteral("2"));
    QCOMPARE(cfg->newProductCfg(QStringLiteral("mcgp")), QStringLiteral("0"));

    // setProductCfg changes the value in memory and leaves the file alone, so the getter gives 9
    // while the file still holds 2.
    cfg->setProductCfg(QStringLiteral("pay"), QStringLiteral("9"));
    QCOMPARE(cfg->newProductCfg(QStringLiteral("pay")), QStringLiteral("9"));
    QFile file(cfg->getNewProductPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray(R"({"pay": 2})"));
}

void tst_Vorncfg::indChainRootUrl_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("withSlash");
    QTest::addColumn<QString>("expected");

    // The flag adds a slash where there is none, so x/ does not become x//. With the flag off the
    // value comes back as configured.
    QTest::newRow("slash, asked") << QStringLiteral("x/") << true << QStringLiteral("x/");
    QTest::newRow("no slash, asked") << QStringLiteral("x") << true << QStringLiteral("x/");
    QTest::newRow("empty, asked") << QString() << true << QStringLiteral("/");
    QTest::newRow("no slash, not asked") << QStringLiteral("x") << false << QStringLiteral("x");
    QTest::newRow("slash, not asked") << QStringLiteral("x/") << false << QStringLiteral("x/");
    QTest::newRow("empty, not asked") << QString() << false << QString();
}

void tst_Vorncfg::indChainRootUrl()
{
    QFETCH(QString, value);
    QFETCH(bool, withSlash);
    QFETCH(QString, expected);

    const QJsonObject server{{QStringLiteral("IndChainRootUrl"), value}};
    writeApp(QStringLiteral("cfg/server.json"), QJsonDocument(server).toJson());
    Vorncfg::getInstance()->loadCfg();
    QCOMPARE(Vorncfg::getInstance()->getIndChainRootUrl(withSlash), expected);
    // The added slash belongs to the getter's result; the stored field keeps the configured text.
    QCOMPARE(Vorncfg::getInstance()->serverInfo().indChainRootUrl, value);
}

void tst_Vorncfg::editionTable_data()
{
    QTest::addColumn<int>("edition");
    QTest::addColumn<int>("imType");
    QTest::addColumn<int>("connectType");
    QTest::addColumn<QString>("statisticsAppId");

    // Editions without an identifier of their own give a string of one character, U+FFFF. It is
    // not empty, so a caller testing isEmpty would not catch it.
    const QString unknownId(QChar(0xFFFF));
    QTest::newRow("1") << 1 << 2 << 1 << QStringLiteral("2");
    QTest::newRow("2") << 2 << 2 << 1 << QStringLiteral("5");
    QTest::newRow("3") << 3 << 2 << 21 << QStringLiteral("4");
    QTest::newRow("4") << 4 << 4 << 1 << unknownId;
    // The rows 0, 5 and -1 lie outside the known editions 1 to 4 and check that a lookup falls
    // back to -1, 1 and the U+FFFF string. Edition 4 shares that string but has an imType of its
    // own.
    QTest::newRow("0") << 0 << -1 << 1 << unknownId;
    QTest::newRow("5") << 5 << -1 << 1 << unknownId;
    QTest::newRow("-1") << -1 << -1 << 1 << unknownId;
}

void tst_Vorncfg::editionTable()
{
    QFETCH(int, edition);
    QFETCH(int, imType);
    QFETCH(int, connectType);
    QFETCH(QString, statisticsAppId);

    auto *cfg = Vorncfg::getInstance();
    cfg->setClientVersionType(edition);
    QCOMPARE(cfg->getClientVersionType(), edition);
    // The argument must not override an edition that has been set: 42 goes in and the set edition
    // comes back.
    QCOMPARE(cfg->getClientVersionType(42), edition);
    QCOMPARE(cfg->getImType(), imType);
    QCOMPARE(cfg->getQuoteConnectType(), connectType);
    QCOMPARE(cfg->getStatisticsAppId(), statisticsAppId);
}

// init has deleted cfg and nothing is written here, so the getters have to build their paths
// without needing the files to exist.
void tst_Vorncfg::pathGetters()
{
    auto *cfg = Vorncfg::getInstance();
    const QString root = m_appDir.path() + QLatin1Char('/');
    QCOMPARE(cfg->getLanguagePath(), root + QStringLiteral("cfg/qt_zh_CN.qm"));
    QCOMPARE(cfg->getLogCfgPath(), root + QStringLiteral("cfg/log.cfg"));
    QCOMPARE(cfg->getMenuConfigFile(), root + QStringLiteral("cfg/menus.json"));
    QCOMPARE(cfg->getNewProductPath(), root + QStringLiteral("cfg/newproduct.json"));
    QCOMPARE(cfg->getShortCutCfgPath(), root + QStringLiteral("cfg/shortcut/shortcut.json"));
    QCOMPARE(cfg->getShortCutDescriptPath(), root + QStringLiteral("cfg/shortcut/shortcutdescript.ini"));
}

// The two guide files are merged by name, and the user's entry wins as a whole: A is in both and
// keeps bShow true together with user-a.png. B comes from the shipped file alone and C from the
// user's alone, so the result is the union of the two.
void tst_Vorncfg::guideMerging()
{
    writeAllUsers(QStringLiteral("guide.json"), R"({"guide": [
        {"name": "A", "bShow": true, "img": "user-a.png"},
        {"name": "C", "bShow": false, "img": "user-c.png"}]})");
    writeApp(QStringLiteral("cfg/guide.json"), R"({"guide": [
        {"name": "A", "bShow": false, "img": "default-a.png"},
        {"name": "B", "bShow": true, "img": "default-b.png"}]})");
    Vorncfg::getInstance()->loadCfg();

    const QMap<QString, GuideInfo> guides = Vorncfg::getInstance()->getGuideInfos();
    QCOMPARE(guides.keys(), (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
    QCOMPARE(guides.value(QStringLiteral("A")).bShow, true);
    QCOMPARE(guides.value(QStringLiteral("A")).img, QStringLiteral("user-a.png"));
    QCOMPARE(guides.value(QStringLiteral("B")).bShow, true);
    QCOMPARE(guides.value(QStringLiteral("B")).img, QStringLiteral("default-b.png"));
    QCOMPARE(guides.value(QStringLiteral("C")).bShow, false);
    QCOMPARE(guides.value(QStringLiteral("C")).img, QStringLiteral("user-c.png"));
}

// One bad element must not spoil the rest. Elements that are not objects are skipped, as are
// objects whose name is missing, empty or not a string. bare and odd show that a missing or
// wrongly typed bShow or img becomes false or empty instead of dropping the entry.
void tst_Vorncfg::guideFileSkipsBadElements()
{
    writeApp(QStringLiteral("cfg/guide.json"), R"({"guide": [
        1, "text", null, [],
        {"bShow": true, "img": "nameless.png"},
        {"name": "", "bShow": true},
        {"name": 7, "bShow": true},
        {"name": "bare"},
        {"name": "dup", "bShow": true, "img": "first.png"},
        {"name": "dup", "bShow": false, "img": "second.png"},
        {"name": "odd", "bShow": "yes", "img": 3}]})");
    // The user file is valid JSON of the wrong shape; it must add nothing and leave the shipped
    // entries in force.
    writeAllUsers(QStringLiteral("guide.json"), R"(["not", "an", "object"])");
    Vorncfg::getInstance()->loadCfg();

    const QMap<QString, GuideInfo> guides = Vorncfg::getInstance()->getGuideInfos();
    QCOMPARE(guides.keys(), (QStringList{QStringLiteral("bare"), QStringLiteral("dup"), QStringLiteral("odd")}));
    QCOMPARE(guides.value(QStringLiteral("bare")).bShow, false);
    QCOMPARE(guides.value(QStringLiteral("bare")).img, QString());
    // Of two entries with one name in the same file the later one wins in full, here false with
    // second.png.
    QCOMPARE(guides.value(QStringLiteral("dup")).bShow, false);
    QCOMPARE(guides.value(QStringLiteral("dup")).img, QStringLiteral("second.png"));
    QCOMPARE(guides.value(QStringLiteral("odd")).bShow, false);
    QCOMPARE(guides.value(QStringLiteral("odd")).img, QString());
}

// Follows a change to disk and back: the map is copied out of Vorncfg, edited, handed back with
// setGuideInfos and written by saveCfg to the user's guide.json. Until setGuideInfos is called the
// edits touch the copy alone.
void tst_Vorncfg::guideSaveRewritesWholeFile()
{
    // A long old file: a rewrite that did not truncate would leave its tail behind.
    writeAllUsers(QStringLiteral("guide.json"),
                  R"({"guide": [{"name": "A", "bShow": false, "img": "a.png"}]})" + QByteArray(4096, ' '));
    Vorncfg::getInstance()->loadCfg();
    auto guides = Vorncfg::getInstance()->getGuideInfos();
    QCOMPARE(guides.value(QStringLiteral("A")).bShow, false);
    guides[QStringLiteral("A")].bShow = true;
    guides[QStringLiteral("Z")] = GuideInfo{false, QStringLiteral("z.png")};
    Vorncfg::getInstance()->setGuideInfos(guides);
    Vorncfg::getInstance()->saveCfg();
    QVERIFY(takeMessages().contains(QStringLiteral("File open!")));

    QFile file(allUsers(QStringLiteral("guide.json")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    // Entries are written in the map's key order, A before Z. Comparing the whole object also
    // shows that guide is the single key at the top level.
    const QJsonArray expected{
        QJsonObject{{QStringLiteral("bShow"), true}, {QStringLiteral("img"), QStringLiteral("a.png")},
                    {QStringLiteral("name"), QStringLiteral("A")}},
        QJsonObject{{QStringLiteral("bShow"), false}, {QStringLiteral("img"), QStringLiteral("z.png")},
                    {QStringLiteral("name"), QStringLiteral("Z")}},
    };
    QCOMPARE(doc.object(), (QJsonObject{{QStringLiteral("guide"), expected}}));

    // Reset and loaded again, so that the value has to come from the saved file and not from
    // memory.
    Vorncfg::getInstance()->resetForTest();
    Vorncfg::getInstance()->loadCfg();
    QCOMPARE(Vorncfg::getInstance()->getGuideInfos().value(QStringLiteral("A")).bShow, true);
}

void tst_Vorncfg::guideSaveReportsOpenFailure()
{
    // A folder where the file should be: the save cannot open it.
    QVERIFY(QDir().mkpath(allUsers(QStringLiteral("guide.json"))));
    Vorncfg::getInstance()->setGuideInfos({{QStringLiteral("A"), GuideInfo{true, QString()}}});
    Vorncfg::getInstance()->saveCfg();
    QVERIFY(takeMessages().contains(QStringLiteral("File open error")));
    // A failed save may report the problem but must not remove what is in the way.
    QVERIFY(QFileInfo(allUsers(QStringLiteral("guide.json"))).isDir());
}

void tst_Vorncfg::favouriteGuide_data()
{
    QTest::addColumn<QByteArray>("content"); // null: no file
    QTest::addColumn<bool>("expected");

    // The answer defaults to true, for a missing file or key as well as for a document that is
    // broken or no object. A show value that is present but no boolean counts as false, as the row
    // with the text yes expects.
    QTest::newRow("no file") << QByteArray() << true;
    QTest::newRow("false") << QByteArray(R"({"show": false})") << false;
    QTest::newRow("true") << QByteArray(R"({"show": true})") << true;
    QTest::newRow("not a boolean") << QByteArray(R"({"show": "yes"})") << false;
    QTest::newRow("no key") << QByteArray(R"({"other": false})") << true;
    QTest::newRow("array") << QByteArray(R"([false])") << true;
    QTest::newRow("broken") << QByteArray(R"({"show": fa)") << true;
}

void tst_Vorncfg::favouriteGuide()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, expected);

    if (!content.isNull())
        writeAllUsers(QStringLiteral("favGuide.json"), content);
    // loadCfg is not called here, so the getter has to find the file by itself.
    QCOMPARE(Vorncfg::getInstance()->showFavoriteGuid(), expected);

    // Flips the value and sets it back, so both true and false pass through the setter whatever
    // the file said.
    Vorncfg::getInstance()->setShowFavoriteGuid(!expected);
    QCOMPARE(Vorncfg::getInstance()->showFavoriteGuid(), !expected);
    Vorncfg::getInstance()->setShowFavoriteGuid(expected);
    QCOMPARE(Vorncfg::getInstance()->showFavoriteGuid(), expected);
}

void tst_Vorncfg::hotInfoDebugUrl_data()
{
    QTest::addColumn<QByteArray>("content"); // null: no file
    QTest::addColumn<QString>("expected");

    // The text comes back unchanged if it is an acceptable URL and as an empty string if not. The
    // row with a space shows that checking is tolerant and that the result is the file's own text,
    // not a normalised form with %20. An unclosed bracket or a port above 65535 is refused.
    QTest::newRow("no file") << QByteArray() << QString();
    QTest::newRow("empty file") << QByteArray("") << QString();
    QTest::newRow("plain url") << QByteArray("http://127.0.0.1:8080/hot?debug=1")
                               << QStringLiteral("http://127.0.0.1:8080/hot?debug=1");
    QTest::newRow("tolerated space kept as is") << QByteArray("http://127.0.0.1/a b") << QStringLiteral("http://127.0.0.1/a b");
    QTest::newRow("utf-8 path") << QByteArray("http://127.0.0.1/\xe7\x83\xad") << QString::fromUtf8("http://127.0.0.1/\xe7\x83\xad");
    QTest::newRow("broken ipv6 host") << QByteArray("http://[::1/hot") << QString();
    QTest::newRow("bad port") << QByteArray("http://127.0.0.1:99999999/") << QString();
}

void tst_Vorncfg::hotInfoDebugUrl()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, expected);

    if (!content.isNull())
        writeAllUsers(QStringLiteral("hotInfoDebugUrl.txt"), content);
    QCOMPARE(Vorncfg::getInstance()->hotInfoDebugUrl(), expected);
}

void tst_Vorncfg::logGuardMeasuresWallClock()
{
    constexpr auto kSleepMs = 60;
    {
        // The guard logs on entry and again when its scope ends, hence the braces around the two
        // uses.
        VORN_LOG_GUARD_ENTER(QStringLiteral("sleeper"));
        QThread::msleep(kSleepMs); // no CPU time spent: a CPU clock would read about 0
    }
    {
        VORN_LOG_GUARD_ENTER(QStringLiteral("early"));
        // Leaving explicitly logs the exit at once. The end of the scope must not log it a second
        // time, which the count of 4 messages below checks.
        VORN_LOG_GUARD_LEAVE;
    }
    const QStringList messages = takeMessages();
    QCOMPARE(messages.size(), 4);
    QCOMPARE(messages.at(0), QStringLiteral("VORN_LOG_GUARD_ENTER \"sleeper\""));
    // Captures the milliseconds from a line such as VORN_LOG_GUARD_LEAVE "sleeper" "61ms elapsed".
    // The value is compared with a lower bound alone, since a busy machine can stretch the sleep.
    const QRegularExpression leave(QStringLiteral("^VORN_LOG_GUARD_LEAVE \"sleeper\" \"(\\d+)ms elapsed\"$"));
    const QRegularExpressionMatch match = leave.match(messages.at(1));
    QVERIFY2(match.hasMatch(), qPrintable(messages.at(1)));
    QVERIFY(match.captured(1).toInt() >= kSleepMs);
    QCOMPARE(messages.at(2), QStringLiteral("VORN_LOG_GUARD_ENTER \"early\""));
    QVERIFY(messages.at(3).startsWith(QStringLiteral("VORN_LOG_GUARD_LEAVE \"early\"")));
}

void tst_Vorncfg::readServerIsGuardedOnEveryPath()
{
    // Covers three ways through reading server.json: no file, broken JSON and an empty but valid
    // object. In each case one load must log one entry line and one exit line, so an early return
    // may not skip the exit.
    for (const QByteArray &content : {QByteArray(), QByteArray("{broken"), QByteArray("{}")}) {
        init();
        if (!content.isNull())
            writeApp(QStringLiteral("cfg/server.json"), content);
        Vorncfg::getInstance()->loadCfg();
        const QStringList messages = takeMessages();
        QCOMPARE(messages.filter(QStringLiteral("VORN_LOG_GUARD_ENTER \"Vorncfg::readServer\"")).size(), 1);
        QCOMPARE(messages.filter(QStringLiteral("VORN_LOG_GUARD_LEAVE \"Vorncfg::readServer\"")).size(), 1);
    }
}

void tst_Vorncfg::secretsNeverReachALog()
{
    const QStringList secrets{QStringLiteral("ocr-app-7c1e"), QStringLiteral("ocr-key-93fd"),
                              QStringLiteral("ocr-secret-5ab0"), QStringLiteral("upload-token-d41d")};
    // Uses the log settings from the source tree, so the test searches the files those settings
    // produce. VORN_SOURCE_DIR is joined to the path as a string literal at compile time, so the
    // build has to define it as one.
    QFile shippedLog(QStringLiteral(VORN_SOURCE_DIR "/shell/cfg/log.cfg"));
    QVERIFY(shippedLog.open(QIODevice::ReadOnly));
    writeApp(QStringLiteral("cfg/log.cfg"), shippedLog.readAll());
    writeApp(QStringLiteral("cfg/ocr_info.json"),
             QStringLiteral(R"({"app_id": "%1", "api_key": "%2", "secret_key": "%3"})")
                 .arg(secrets.at(0), secrets.at(1), secrets.at(2))
                 .toUtf8());
    // The token sits in the query of the upload address, so logging that address in full would
    // reveal it.
    writeApp(QStringLiteral("cfg/server.json"),
             QStringLiteral(R"({"FileServer_Up": "http://127.0.0.1:1/up?token=%1", "FileServer_Down": "http://127.0.0.1:1/down"})")
                 .arg(secrets.at(3))
                 .toUtf8());
    writeApp(QStringLiteral("cfg/newproduct.json"), R"({"pay": 1})");
    writeApp(QStringLiteral("cfg/quotehttpaddress.json"), R"({"klinetrain": "k"})");
    writeApp(QStringLiteral("cfg/guide.json"), R"({"guide": [{"name": "A", "bShow": true}]})");

    auto *cfg = Vorncfg::getInstance();
    cfg->loadCfg();
    const OcrInfo ocr = cfg->getOcrInfo();
    // Makes sure first that the values were really loaded; otherwise the search below would pass
    // with nothing to find.
    QCOMPARE(ocr.appId, secrets.at(0));
    QCOMPARE(ocr.apiKey, secrets.at(1));
    QCOMPARE(ocr.secretKey, secrets.at(2));
    QVERIFY(cfg->serverInfo().fileServerUp.endsWith(secrets.at(3)));
    // Saving and setting the favourite flag write guide.json and favGuide.json, which puts both
    // among the files searched.
    cfg->saveCfg();
    cfg->setShowFavoriteGuid(false);
    // A broken file makes the reader log its failure, so the error path is part of the search too.
    writeApp(QStringLiteral("cfg/newproduct.json"), R"({"pay": )");
    cfg->readNewProductCfg();
    for (const char *category : {"DataLayerLOG", "NetLayerLOG", "HttpClient", "NEWPRODUCT", "LogInLOG"})
        VornLog::Instance().LogInfo(QString::fromLatin1(category), QStringLiteral("INFO"), "probe %s", category);

    // The configuration reader's own lines did reach the shipped log files.
    QFile newProductLog(appFile(QStringLiteral("log/newproduct.log")));
    // Shows that the log settings took effect; with no real log content the search would prove
    // little.
    QVERIFY(newProductLog.open(QIODevice::ReadOnly));
    const QByteArray newProductLines = newProductLog.readAll();
    // The texts are matched byte for byte, spelling included, so a change to the reader's messages
    // has to be repeated here.
    for (const char *line : {"readNewProductCfg start!", "readNewProductCfg doing!", "readNewProductCfg end!",
                             "readQuoteHttpSrvCfg start!", "readQuoteHttpSrvCfg end!", "readNewProductCfg failed!reson:"})
        QVERIFY2(newProductLines.contains(line), line);
    QVERIFY(!newProductLines.contains("readQuoteHttpSrvCfg doing!"));

    const QStringList messages = takeMessages();
    // The upload address does get logged, without its token, so the message check at the end has a
    // line in which the token could have appeared.
    QVERIFY(!messages.filter(QStringLiteral("http://127.0.0.1:1/up")).isEmpty());
    int filesSearched = 0;
    for (const QString &root : {m_appDir.path(), m_baseDir.path()}) {
        QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // These two input files hold the secrets on purpose and are the exceptions to the
            // search.
            if (path == appFile(QStringLiteral("cfg/ocr_info.json")) || path == appFile(QStringLiteral("cfg/server.json")))
                continue;
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            for (const QString &secret : secrets)
                QVERIFY2(!bytes.contains(secret.toUtf8()), qPrintable(path + QLatin1String(" holds ") + secret));
            ++filesSearched;
        }
    }
    // Keeps an almost empty search from passing. It is a lower bound, because the other input
    // files under cfg are counted as well.
    QVERIFY(filesSearched >= 7); // five log files, guide.json, favGuide.json
    for (const QString &message : messages) {
        for (const QString &secret : secrets)
            QVERIFY2(!message.contains(secret), qPrintable(message));
    }
}

// A configuration file that is there but is not JSON is named once in a
// warning (which reaches the crash log and standard error), however often it
// is read; a missing file is not named.
void tst_Vorncfg::unreadableCfgIsNamedOnce()
{
    // A new folder gives paths that no earlier test can have had reported; under m_appDir a broken
    // server.json has already been loaded, which could use up its one warning.
    QTemporaryDir app;
    QVERIFY(app.isValid());
    auto *cfg = Vorncfg::getInstance();
    cfg->setApplicationDirForTest(app.path());
    QVERIFY(QDir(app.path()).mkpath(QStringLiteral("cfg")));
    const QStringList broken{QStringLiteral("cfg/server.json"), QStringLiteral("cfg/newproduct.json"), QStringLiteral("cfg/log.cfg")};
    for (const QString &name : broken) {
        QFile file(app.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("{ not json");
    }
    takeMessages();
    cfg->loadCfg();
    // The second load meets the same broken files and must not name them again.
    cfg->loadCfg();
    const QStringList messages = takeMessages();
    // Restored before the checks, because a failed check returns at once and would leave the
    // singleton pointing at a folder that is deleted when app goes out of scope.
    cfg->setApplicationDirForTest(m_appDir.path());
    for (const QString &name : broken) {
        const QString path = app.filePath(name);
        // A message counts if it has both the path and the reason, so other lines that mention the
        // file do not disturb the result.
        const int count = int(std::count_if(messages.cbegin(), messages.cend(), [&](const QString &m) {
            return m.contains(path) && m.contains(QLatin1String("is not valid JSON"));
        }));
        QVERIFY2(count == 1, qPrintable(name + QStringLiteral(": ") + messages.join(QLatin1Char('\n'))));
    }
    QVERIFY(!messages.join(QLatin1Char('\n')).contains(app.filePath(QStringLiteral("cfg/quotehttpaddress.json"))));
}

QTEST_GUILESS_MAIN(tst_Vorncfg)
#include "tst_vorncfg.moc"
