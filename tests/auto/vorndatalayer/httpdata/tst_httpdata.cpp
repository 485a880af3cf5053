/*
 * Tests Httpdata, which fetches count, plate, index, stock and chain tables over HTTP and caches
 * them as JSON files, against a local server whose answers the tests choose. initTestCase() points
 * the user and program folders at temporary ones, starts the server and writes its address into
 * the configuration. Before each test or data row, init() resets the server, empties both cache
 * folders and creates a new object. A test then sets routes or cache files, calls Httpdata's
 * init() to allow loading, and checks the answers, the files and the number of GETs counted by the
 * server.
 */
#include "httpdata/httpdata.h"
#include "jsoncanon.h"
#include "referenceserver.h"
#include "vorncfg.h"
#include "vornuserdatamgr.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QTextCodec>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

// These paths serve both as routes on the server and as keys for its hit counts. initTestCase()
// compares the stock address built by the configuration with kStockPath; a mismatch there would
// make the fetches miss the routes.
const QString kCountPath = QStringLiteral("/getfile/content-with-count");
const QString kPlatePath = QStringLiteral("/getfile/plateinfo");
const QString kIndexPath = QStringLiteral("/getfile/indexinfo");
const QString kStockPath = QStringLiteral("/getfile/stockinfo");
const QString kChainPath = QStringLiteral("/getfile/platechain");

// Mirrors the wait Httpdata grants one fetch; changing it here does not change that wait. Delays
// are derived from it: a third (500 ms) must still arrive in time, while 1500 ms on top (3000 ms)
// must come too late.
constexpr int kFetchTimeoutMs = 1500;
// Added to upper time limits, so that a busy machine does not fail a test. For one fetch the limit
// becomes 1500 + 4000 = 5500 ms.
constexpr int kTimingSlackMs = 4000;

// The lists overlap: sz009999 is in lists 1 and 6, and sz300001 in lists 1 and 3. That lets the
// look-ups show which list wins. Two names contain a blank or a full-width letter. A change here
// has to be carried into the expected names and filters further down.
const QByteArray kStockDoc = R"([
 {"filterflag": 1, "name": "深证A股", "stocks": [
   {"code": "sz000001", "name": "平安银行"}, {"code": "sz000002", "name": "万 科Ａ"},
   {"code": "sz300001", "name": "特锐德"}, {"code": "sz009999", "name": "测试存托"}]},
 {"filterflag": 2, "name": "上证A股", "stocks": [
   {"code": "sh600000", "name": "浦发银行"}, {"code": "sh688001", "name": "华兴源创"}]},
 {"filterflag": 3, "name": "创业板", "stocks": [{"code": "sz300001", "name": "特锐德"}]},
 {"filterflag": 6, "name": "科创板", "stocks": [{"code": "sz009999", "name": "测试存托"}]}
])";

// Code sz000001 is also a stock, but has another name here, so the name returned tells which table
// answered. bk0201 has no entry under bkInfo in kCountDoc, which makes it a plate with a name but
// no known category.
const QByteArray kPlateDoc = R"({"bkCategory": [
 {"filterflag": 100, "name": "行业板块", "stocks": [{"code": "bk0001", "name": "银行"}, {"code": "bk0002", "name": "证券"}]},
 {"filterflag": 101, "name": "概念板块", "stocks": [{"code": "bk0101", "name": "芯片 概念"}, {"code": "sz000001", "name": "同码板块"}]},
 {"filterflag": 102, "name": "地域板块", "stocks": [{"code": "bk0201", "name": "安徽板块"}]}
]})";

// sh000300 is in list 501 alone. It shows that the look-ups through the collected index list 202
// take in lists 200 and 201 and leave 501 out.
const QByteArray kIndexDoc = R"([
 {"filterflag": 200, "name": "上证系列指数", "stocks": [{"code": "sh000001", "name": "上证指数"}]},
 {"filterflag": 201, "name": "深圳系列指数", "stocks": [{"code": "sz399001", "name": "深证成指"}]},
 {"filterflag": 501, "name": "重要指数", "stocks": [{"code": "sh000300", "name": "沪深300"}]}
])";

// The sums expected elsewhere come from here: 30 + 40 = 70 under 202, 2 + 2 + 1 = 5 under 103, and
// 4 + 2 + 1 + 1 = 8 under 0. bk0002 has no count and is therefore not stored, while bk0999 has the
// count 0, which must stay distinct from a missing one.
const QByteArray kCountDoc = R"({
 "indexinfo": [{"filterflag": 200, "count": 30}, {"filterflag": 201, "count": 40}, {"filterflag": 501, "count": 14}],
 "plateinfo": {
   "bkCategory": [{"filterflag": 100, "count": 2}, {"filterflag": 101, "count": 2}, {"filterflag": 102, "count": 1}],
   "bkInfo": [
     {"filterflag": 100, "count": 2, "code": "bk0001", "stock": "sz000001|sh600000"},
     {"filterflag": 101, "count": 1, "code": "bk0101", "stock": "sz000002"},
     {"filterflag": 103, "count": 0, "code": "bk0999", "stock": ""},
     {"filterflag": 100, "code": "bk0002", "stock": "sh600000"}]},
 "stockinfo": [{"filterflag": 1, "count": 4}, {"filterflag": 2, "count": 2}, {"filterflag": 3, "count": 1},
               {"filterflag": 6, "count": 1}]
})";

// The pair with the empty key has to be dropped, so two chains remain after reading.
const QByteArray kChainDoc = R"({"plateIndChainMap": {"map": [
 {"key": "bk0001", "value": "chain-bank"}, {"key": "bk0101", "value": "chain-chip"}, {"key": "", "value": "x"}]}})";

// Makes the protected loaders, readers and handlers reachable; a fresh
// object per test keeps the process-wide one out of the way.
class TestHttpdata : public Httpdata
{
public:
    using Httpdata::loadCountData;
    using Httpdata::loadIndexData;
    using Httpdata::loadPlateData;
    using Httpdata::loadPlateIndChainData;
    using Httpdata::loadStockData;
    using Httpdata::onCountDataArrived;
    using Httpdata::onIndexDataArrived;
    using Httpdata::onIndexStockChildList;
    using Httpdata::onPlateDataArrived;
    using Httpdata::onStockDataArrived;
    using Httpdata::preLoade;
    using Httpdata::readPlateIndChainData;
    using Httpdata::setMaxDocumentBytes;
};

// Flattens a list into "code:name" strings, for example "sz000001:A", so that QCOMPARE can show
// the difference. A null list and an empty one both give an empty result; tests that need to tell
// them apart check the pointer first.
QStringList entries(const QVector<VornData::StockTable> *list)
{
    QStringList out;
    if (list) {
        for (const VornData::StockTable &entry : *list)
            out << entry.code + QLatin1Char(':') + entry.name;
    }
    return out;
}

// Turns the groups into strings such as "AB=安徽,北京", which makes the order of the groups and the
// order inside them part of the comparison.
QStringList groups(const QVector<BlockFormatDataItem> &items)
{
    QStringList out;
    for (const BlockFormatDataItem &item : items) {
        QStringList names;
        for (const VornData::StockTable &entry : item.stocks)
            names << entry.name;
        out << item.key + QLatin1Char('=') + names.join(QLatin1Char(','));
    }
    return out;
}

// Global because a Qt message handler is a plain function and cannot carry an object. init()
// empties it, so warnings of an earlier test do not count.
QStringList capturedWarnings;

// Keeps warnings for later checks. While it is installed, messages of other types are dropped,
// since nothing passes them on.
void captureWarnings(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (type == QtWarningMsg)
        capturedWarnings << text;
}

} // namespace

// QtTest runs the private slots in the order declared here, apart from init() and cleanup(), which
// it calls around each test and each data row. A slot ending in _data supplies the rows for the
// slot of the same name without that ending.
class tst_Httpdata : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void filterCodeToName_data();
    void filterCodeToName();
    void instanceIsOneObject();
    void initSetsImportantIndexes();

    void countData_data();
    void countData();
    void stockListsCollectIntoList0();
    void indexListsCollectOnly200And201();
    void plateListsCollectInto103();
    void malformedListMembersAreSkippedOneByOne();
    void collectingListReplacesListOfItsCode();
    void namesWithBlanksAndShortCodes();
    void plateIndChainData_data();
    void plateIndChainData();

    void savedCacheIsTheServerDocument();
    void tableIsFetchedOnceUntilClearCache();
    void failedFetchReadsEarlierCache_data();
    void failedFetchReadsEarlierCache();
    void answerWithinTheWaitIsTaken();
    void initWaitsAtMost1500MsPerTableWhileEventsRun();
    void uninitOrClearCacheWhileALoadWaits();
    void unwritableCacheFolderStillResolvesNames();
    void chainInUnwritableCacheFolderIsKept();
    void wrongLayoutKeepsCacheAndTable_data();
    void wrongLayoutKeepsCacheAndTable();
    void documentAboveTheCapIsRefused();
    void shippedCacheIsCopiedOnce();
    void loadsWithoutClientReadNothing();
    void replyHandlersSaveTheirCacheFile_data();
    void replyHandlersSaveTheirCacheFile();
    void firstStartWithoutNetworkAnswersEmpty();

    void getFilterByCode_data();
    void getFilterByCode();
    void plateFilterNeedsNoList();
    void getCountByFiter_data();
    void getCountByFiter();
    void codeNames_data();
    void codeNames();
    void emptyCodeLoadsNothing();
    void missingListIsFetchedOnEveryLookUp();
    void markTagTypeAndGrowthBoard();
    void preLoadeLoadsTheTableOfTheFilter_data();
    void preLoadeLoadsTheTableOfTheFilter();
    void clearCacheDropsTablesAndReloadsOnDemand();

    void groupedListByInitials();
    void groupedListIsBuiltOncePerFilter();
    void groupedListOfEmptyOrMissingListIsNotKept();

private:
    QString cacheDir() const;
    QString cacheFile(const QString &name) const;
    QString shippedFile(const QString &name) const;
    void blockCacheFolder();
    void writeCache(const QString &name, const QByteArray &bytes);
    QByteArray readCache(const QString &name) const;
    void serveAllTables();

    // Stands in for the program folder, which holds cfg/server.json and the shipped cache under
    // cfg/data. m_baseDir is the separate user folder where Httpdata writes, so the tests can tell
    // the two caches apart.
    QTemporaryDir m_appDir;
    QTemporaryDir m_baseDir;
    ReferenceServer m_server;
    // Declared last and therefore destroyed first, before the server and the folders it works
    // with. Normally cleanup() has emptied it by then.
    std::unique_ptr<TestHttpdata> m_data;
};

// The order matters: the folders are redirected before the configuration is loaded, and the server
// has to run before server.json is written, because its port is known only after start().
void tst_Httpdata::initTestCase()
{
    QVERIFY(m_appDir.isValid());
    QVERIFY(m_baseDir.isValid());
    VornUserDataMgr::getInstance()->setBaseDir(m_baseDir.path());
    Vorncfg::getInstance()->setApplicationDirForTest(m_appDir.path());
    QVERIFY(m_server.start());

    QVERIFY(QDir().mkpath(m_appDir.filePath(QStringLiteral("cfg"))));
    QFile server(m_appDir.filePath(QStringLiteral("cfg/server.json")));
    QVERIFY(server.open(QIODevice::WriteOnly));
    // The stock address setting holds just the base; the paths are added when the configuration is
    // loaded, as the check at the end confirms.
    server.write(QStringLiteral(R"({"Static_Stock_Url": "%1"})").arg(m_server.baseUrl()).toUtf8());
    server.close();
    Vorncfg::getInstance()->loadCfg();
    // Proves that the loaded configuration points at the local server. If this failed, the later
    // tests would fetch from some other address and their hit counts would mean nothing.
    QCOMPARE(Vorncfg::getInstance()->serverInfo().stockInfoUrl, m_server.baseUrl() + kStockPath);
}

// Gives each test or row an empty start: server reset, no user cache, no shipped cache, and an
// object that has not been initialised. Tests therefore call Httpdata's init() themselves, after
// placing the files and routes they need.
void tst_Httpdata::init()
{
    QVERIFY(m_server.reset());
    for (const QString &data : {m_appDir.filePath(QStringLiteral("cfg/data")), cacheDir()}) {
        // blockCacheFolder() leaves a plain file under the name of the cache folder, and
        // removeRecursively() reports success without touching it, since no such folder exists. On
        // a real folder this call simply fails, and the next line does the work.
        QFile::remove(data);
        QVERIFY(QDir(data).removeRecursively());
    }
    m_data.reset(new TestHttpdata);
    capturedWarnings.clear();
}

void tst_Httpdata::cleanup()
{
    // The object goes first, so that whatever its destructor hands to deleteLater() is already
    // queued when the next line delivers the pending deletions. Without that step, leftovers could
    // live on into the next test.
    m_data.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Tests that install captureWarnings() do not remove it themselves. Doing it here also covers
    // a test that ended early at a failed check.
    qInstallMessageHandler(nullptr);
}

// The user's folder, not the program's: an installed program's is read-only.
QString tst_Httpdata::cacheDir() const
{
    return VornUserDataMgr::getInstance()->getAllUsersDir() + QStringLiteral("data");
}

QString tst_Httpdata::cacheFile(const QString &name) const
{
    return cacheDir() + QLatin1Char('/') + name;
}

QString tst_Httpdata::shippedFile(const QString &name) const
{
    return m_appDir.filePath(QStringLiteral("cfg/data/") + name);
}

// A plain file where the cache folder belongs: nothing can be written there,
// whoever runs the test (root ignores a folder's permission bits).
void tst_Httpdata::blockCacheFolder()
{
    // The parent folder has to exist before the blocking file can be created, because init()
    // removed only the cache folder and the base folder may still be empty.
    QVERIFY(QDir().mkpath(QFileInfo(cacheDir()).absolutePath()));
    QFile blocker(cacheDir());
    QVERIFY(blocker.open(QIODevice::WriteOnly));
}

// Creates the folder as well, since init() has removed it. The file is closed when the function
// returns, so the bytes are on hand for the next read. A failed check leaves just this helper; the
// calling test goes on, already marked as failed.
void tst_Httpdata::writeCache(const QString &name, const QByteArray &bytes)
{
    QVERIFY(QDir().mkpath(QFileInfo(cacheFile(name)).absolutePath()));
    QFile file(cacheFile(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}

// A file that cannot be opened and an empty file both give an empty array. A test that compares
// the bytes before and after should therefore make sure first that there was something to compare.
QByteArray tst_Httpdata::readCache(const QString &name) const
{
    QFile file(cacheFile(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Sets the five good documents. Setting a route adds no hit, because the server counts GETs, so
// hit counts still start at 0 after this call.
void tst_Httpdata::serveAllTables()
{
    QVERIFY(m_server.route(kCountPath, kCountDoc));
    QVERIFY(m_server.route(kPlatePath, kPlateDoc));
    QVERIFY(m_server.route(kIndexPath, kIndexDoc));
    QVERIFY(m_server.route(kStockPath, kStockDoc));
    QVERIFY(m_server.route(kChainPath, kChainDoc));
}

// Besides the known filters, the rows probe numbers next to them: 7 after the stock lists, 104
// after the plates, 203 after the indexes, and -1. These have to give an empty name.
void tst_Httpdata::filterCodeToName_data()
{
    QTest::addColumn<int>("filter");
    QTest::addColumn<QString>("name");
    const QList<QPair<int, QString>> rows{
        {0, QStringLiteral("沪深A股")},       {1, QStringLiteral("深证A股")},       {2, QStringLiteral("上证A股")},
        {3, QStringLiteral("创业板")},        {4, QStringLiteral("中小板")},        {5, QStringLiteral("沪深警示")},
        {6, QStringLiteral("科创板")},        {100, QStringLiteral("行业板块")},    {101, QStringLiteral("概念板块")},
        {102, QStringLiteral("地域板块")},    {103, QStringLiteral("全部板块")},    {200, QStringLiteral("上证系列指数")},
        {201, QStringLiteral("深圳系列指数")}, {202, QStringLiteral("全部指数")},   {501, QStringLiteral("重要指数")},
        {1001, QStringLiteral("自选股")},     {7, QString()},                      {104, QString()},
        {203, QString()},                    {-1, QString()},
    };
    // The filter number becomes the row name, so a failure points straight at the filter
    // concerned.
    for (const auto &row : rows)
        QTest::addRow("%d", row.first) << row.first << row.second;
}

void tst_Httpdata::filterCodeToName()
{
    QFETCH(int, filter);
    QFETCH(QString, name);
    QCOMPARE(m_data->filterCodeToName(filter), name);
}

// This is the one test that works on the process-wide object; the others use m_data. The first
// check of the index list relies on that: another test calling init() on the shared object earlier
// would leave it filled.
void tst_Httpdata::instanceIsOneObject()
{
    Httpdata *first = Httpdata::instance();
    QVERIFY(first);
    QCOMPARE(Httpdata::instance(), first);
    QVERIFY(first->getImpIndexStockVec().isEmpty());
    first->init(false);
    QCOMPARE(first->getImpIndexStockVec().size(), 14);
    first->uninit();
    // A second uninit() has to be harmless, so it is called twice on purpose of the check rather
    // than by mistake.
    first->uninit();
    QCOMPARE(m_server.hits(kCountPath), 0);
}

// The fourteen index codes come from init() itself and need neither the server nor a cache file.
// The order of the list is part of the check, whereas the map only has to give each code back for
// itself.
void tst_Httpdata::initSetsImportantIndexes()
{
    m_data->init(false);
    const QVector<QString> expected{
        QStringLiteral("sh000001"), QStringLiteral("sz399001"), QStringLiteral("sz399005"), QStringLiteral("sz399006"),
        QStringLiteral("sh000300"), QStringLiteral("sh000016"), QStringLiteral("sh000132"), QStringLiteral("sz399106"),
        QStringLiteral("sz399004"), QStringLiteral("sz399007"), QStringLiteral("sz399008"), QStringLiteral("sz399100"),
        QStringLiteral("sz399550"), QStringLiteral("sh000903")};
    QCOMPARE(m_data->getImpIndexStockVec(), expected);
    const QMap<QString, QString> map = m_data->getImpIndexStockMap();
    QCOMPARE(map.size(), expected.size());
    for (const QString &code : expected)
        QCOMPARE(map.value(code), code);

    // Without load nothing was fetched.
    QCOMPARE(m_server.hits(kCountPath) + m_server.hits(kStockPath), 0);

    // clearCache() empties the list but leaves the map as it was, and a further init() fills the
    // list again without doubling it.
    m_data->clearCache();
    QVERIFY(m_data->getImpIndexStockVec().isEmpty());
    QCOMPARE(m_data->getImpIndexStockMap(), map);
    m_data->init(false);
    QCOMPARE(m_data->getImpIndexStockVec(), expected);
}

void tst_Httpdata::countData_data()
{
    QTest::addColumn<QByteArray>("doc");
    // filter=count pairs that getCountByFiter must give; -1 for no count.
    QTest::addColumn<QString>("counts");
    // code:filter:count:children per plate; "code:-" for a plate not stored.
    QTest::addColumn<QString>("plates");

    // 30 and 40 add up to 70 under 202, while 14 stays under 501 and is not part of the sum.
    QTest::newRow("index lists 200 and 201 sum into 202")
        << QByteArray(R"({"indexinfo": [{"filterflag": 200, "count": 30}, {"filterflag": 201, "count": 40},
                                         {"filterflag": 501, "count": 14}]})")
        << "200=30;201=40;202=70;501=14" << "";
    QTest::newRow("index lists without 200 and 201 store nothing under 202")
        << QByteArray(R"({"indexinfo": [{"filterflag": 501, "count": 14}]})") << "501=14;202=-1" << "";
    // One of the two lists is enough for a sum: 202 becomes 40. With neither of them, as in the
    // row before, 202 gets no count at all instead of 0.
    QTest::newRow("one of 200 and 201 alone")
        << QByteArray(R"({"indexinfo": [{"filterflag": 201, "count": 40}]})") << "201=40;202=40" << "";
    // The 5 under 103 is the sum of the categories, 2 + 3, not of the plates. A plate needs code,
    // filter and count to be stored, so bk2 and bk3 are left out. "a||b|" gives the children a and
    // b, "|" gives an empty child list, and a plate without "stock" gets no child list at all,
    // written here as null.
    QTest::newRow("plate categories, plates and child codes")
        << QByteArray(R"({"plateinfo": {
               "bkCategory": [{"filterflag": 100, "count": 2}, {"filterflag": 101, "count": 3}],
               "bkInfo": [{"filterflag": 100, "count": 2, "code": "bk1", "stock": "a||b|"},
                          {"filterflag": 101, "code": "bk2", "stock": "c"},
                          {"count": 4, "code": "bk3", "stock": "d"},
                          {"filterflag": 101, "count": 4, "code": "bk4", "stock": "|"},
                          {"filterflag": 101, "count": 5, "code": "bk5"}]}})")
        << "100=2;101=3;103=5"
        << "bk1:100:2:a,b;bk2:-;bk3:-;bk4:101:4:;bk5:101:5:null";
    QTest::newRow("stock lists sum into 0")
        << QByteArray(R"({"stockinfo": [{"filterflag": 1, "count": 3}, {"filterflag": 2, "count": 4},
                                         {"filterflag": 6, "count": 1}]})")
        << "0=8;1=3;2=4;6=1" << "";
    QTest::newRow("all three sections")
        << kCountDoc << "0=8;1=4;200=30;202=70;100=2;103=5;501=14" << "bk0001:100:2:sz000001,sh600000;bk0002:-";
    // The filter "200" is text and reads as 0, so its 30 lands under 0 and 200 has no count. The
    // count "40" reads as 0 as well, which makes 202 equal to 0. 2.5 and 1e12 are not whole
    // numbers within the range of int and also become 0. Entries that lack a filter or a count are
    // skipped, as are sections of the wrong kind.
    QTest::newRow("wrongly typed values read as 0, other entries skipped")
        << QByteArray(R"({"indexinfo": [{"filterflag": "200", "count": 30}, 7, [], {"filterflag": 201, "count": "40"},
                                         {"filterflag": 200}, {"count": 9},
                                         {"filterflag": 501, "count": 2.5}, {"filterflag": 502, "count": 1e12}],
                          "stockinfo": {"filterflag": 1, "count": 3},
                          "plateinfo": [{"filterflag": 100, "count": 2}]})")
        << "0=30;201=0;202=0;200=-1;501=0;502=0;1=-1;100=-1;103=-1" << "";
    QTest::newRow("sections of the wrong kind")
        << QByteArray(R"({"indexinfo": {}, "plateinfo": {"bkCategory": {}, "bkInfo": 3}, "stockinfo": "x"})")
        << "0=-1;103=-1;202=-1" << "";
    QTest::newRow("document that is not an object") << QByteArray(R"([{"filterflag": 200, "count": 30}])")
                                                    << "200=-1;202=-1" << "";
    // An empty section must not store a sum of 0: callers could no longer tell "nothing known",
    // which is -1, from "zero members".
    QTest::newRow("empty arrays store no sums") << QByteArray(R"({"indexinfo": [], "stockinfo": [],
                                                   "plateinfo": {"bkCategory": [], "bkInfo": []}})")
                                                << "0=-1;103=-1;202=-1" << "";
}

// Takes the compact strings of the data rows apart and checks each pair. The comparisons use
// QVERIFY2 with the pair as its message, because a plain failure would not tell which entry of a
// row was wrong.
void tst_Httpdata::countData()
{
    QFETCH(QByteArray, doc);
    QFETCH(QString, counts);
    QFETCH(QString, plates);

    QVERIFY(m_server.route(kCountPath, doc));
    m_data->init(false);
    m_data->loadCountData();

    for (const QString &pair : counts.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const int filter = pair.section(QLatin1Char('='), 0, 0).toInt();
        const int count = pair.section(QLatin1Char('='), 1).toInt();
        QVERIFY2(m_data->getCountByFiter(filter, QString()) == count, qPrintable(pair));
    }
    for (const QString &plate : plates.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        // Empty parts are kept here, unlike in the outer split: "bk4:101:4:" has to give four
        // fields, the last one empty, to stand for an empty child list.
        const QStringList fields = plate.split(QLatin1Char(':'));
        const QString code = fields.at(0);
        if (fields.at(1) == QLatin1String("-")) {
            QVERIFY2(m_data->getfilterByBkCode(code) == -1, qPrintable(plate));
            QVERIFY2(!m_data->getChildStockByBkCode(code), qPrintable(plate));
            continue;
        }
        const int filter = fields.at(1).toInt();
        QVERIFY2(m_data->getfilterByBkCode(code) == filter, qPrintable(plate));
        QVERIFY2(m_data->getCountByFiter(filter, code) == fields.at(2).toInt(), qPrintable(plate));
        const QVector<QString> *children = m_data->getChildStockByBkCode(code);
        // Null and empty are different answers: a null pointer means that the plate carries no
        // child information, an empty vector that it was given but held no code.
        if (fields.at(3) == QLatin1String("null")) {
            QVERIFY2(!children, qPrintable(plate));
        } else {
            QVERIFY2(children, qPrintable(plate));
            QCOMPARE(QStringList(children->toList()), fields.at(3).split(QLatin1Char(','), Qt::SkipEmptyParts));
        }
    }
}

// Collecting keeps duplicates: sz000002 is in lists 1 and 3, so list 0 has three entries, in
// document order. The map by code can hold it just once and therefore has two keys.
void tst_Httpdata::stockListsCollectIntoList0()
{
    QVERIFY(m_server.route(kStockPath, R"([
        {"filterflag": 1, "name": "深证A股", "stocks": [{"code": "sz000001", "name": "A"}, {"code": "sz000002", "name": "B"}]},
        {"filterflag": 3, "name": "创业板", "stocks": [{"code": "sz000002", "name": "B"}]}])"));
    m_data->init(false);
    m_data->loadStockData();

    QCOMPARE(entries(m_data->getListVecByFilter(1)), (QStringList{"sz000001:A", "sz000002:B"}));
    QCOMPARE(entries(m_data->getListVecByFilter(3)), QStringList{"sz000002:B"});
    QCOMPARE(entries(m_data->getListVecByFilter(0)), (QStringList{"sz000001:A", "sz000002:B", "sz000002:B"}));
    const QMap<QString, VornData::StockTable> *byCode = m_data->getListMapByFilter(0);
    QVERIFY(byCode);
    QCOMPARE(byCode->keys(), (QStringList{"sz000001", "sz000002"}));
    QCOMPARE(byCode->value(QStringLiteral("sz000002")).name, QStringLiteral("B"));
    QCOMPARE(m_data->getStockCodeByName(QStringLiteral("A")), QStringLiteral("sz000001"));
    QCOMPARE(m_data->getStockShortCodeToCodeMap().value(QStringLiteral("000002")), QStringLiteral("sz000002"));
    QVERIFY(!m_data->getListVecByFilter(2));
    // A single GET shows that none of the look-ups above fetched again, not even the one for list
    // 2, which the document lacks.
    QCOMPARE(m_server.hits(kStockPath), 1);
}

// List 501 is stored and can be read under its own number, but it adds nothing to 202, and the
// name look-up for indexes does not find its code.
void tst_Httpdata::indexListsCollectOnly200And201()
{
    QVERIFY(m_server.route(kIndexPath, kIndexDoc));
    m_data->init(false);
    m_data->loadIndexData();

    QCOMPARE(entries(m_data->getListVecByFilter(202)), (QStringList{"sh000001:上证指数", "sz399001:深证成指"}));
    QCOMPARE(entries(m_data->getListVecByFilter(501)), QStringList{"sh000300:沪深300"});
    QCOMPARE(m_data->getCodeNameByCodeFromIndex(QStringLiteral("sz399001")), QStringLiteral("深证成指"));
    QCOMPARE(m_data->getCodeNameByCodeFromIndex(QStringLiteral("sh000300")), QString());
    // Index names and codes stay out of the stock maps.
    QVERIFY(m_data->getStockNameToCodeMap().isEmpty());
    QVERIFY(m_data->getStockShortCodeToCodeMap().isEmpty());
}

// bk1 is in both categories and so appears twice in list 103, while the map by code has two
// entries. The look-up of a code by name covers plates too, as the check for bk2 shows.
void tst_Httpdata::plateListsCollectInto103()
{
    QVERIFY(m_server.route(kPlatePath, R"({"bkCategory": [
        {"filterflag": 100, "stocks": [{"code": "bk1", "name": "银行"}]},
        {"filterflag": 101, "stocks": [{"code": "bk2", "name": "芯片"}, {"code": "bk1", "name": "银行"}]}]})"));
    m_data->init(false);
    m_data->loadPlateData();

    QCOMPARE(entries(m_data->getListVecByFilter(103)), (QStringList{"bk1:银行", "bk2:芯片", "bk1:银行"}));
    QCOMPARE(m_data->getListMapByFilter(103)->size(), 2);
    QCOMPARE(m_data->getCodeNameByCodeFromBk(QStringLiteral("bk2")), QStringLiteral("芯片"));
    QCOMPARE(m_data->getStockCodeByName(QStringLiteral("芯片")), QStringLiteral("bk2"));
    // A plate's code maps to itself, not to a short code.
    QCOMPARE(m_data->getStockShortCodeToCodeMap(),
             (QMap<QString, QString>{{"bk1", "bk1"}, {"bk2", "bk2"}}));
}

// One bad entry must not cost its neighbours. Members that are not objects vanish, whereas an
// object with a mistyped field stays with that field empty: code 12 gives ":Twelve", and a null
// name gives "sz000011:".
void tst_Httpdata::malformedListMembersAreSkippedOneByOne()
{
    QVERIFY(m_server.route(kStockPath, R"([
        {"name": "no filter", "stocks": [{"code": "sz000077", "name": "X"}]},
        5, "text", null,
        {"filterflag": 2, "stocks": "not an array"},
        {"filterflag": 1, "name": 7, "stocks": [
            {"code": 12, "name": "Twelve"}, "text", [], {"code": "sz000011", "name": null},
            {"code": "sz000009", "name": "Good"}]}])"));
    m_data->init(false);
    m_data->loadStockData();

    QCOMPARE(entries(m_data->getListVecByFilter(1)), (QStringList{":Twelve", "sz000011:", "sz000009:Good"}));
    // "stocks" has the wrong type here, yet the list has a valid filter, so it exists and is
    // empty. The list without a filter is dropped as a whole, which is why sz000077 has no name
    // further down.
    QVERIFY(m_data->getListVecByFilter(2));
    QVERIFY(m_data->getListVecByFilter(2)->isEmpty());
    QCOMPARE(m_data->getCodeNameByStocks(QStringLiteral("sz000009")), QStringLiteral("Good"));
    QCOMPARE(m_data->getCodeNameByStocks(QStringLiteral("sz000077")), QString());
    QCOMPARE(entries(m_data->getListVecByFilter(0)), (QStringList{":Twelve", "sz000011:", "sz000009:Good"}));

    // A list file of the wrong kind changes nothing.
    QVERIFY(m_server.route(kPlatePath, R"([{"filterflag": 100, "stocks": [{"code": "bk1", "name": "P"}]}])"));
    // The two documents have each other's outer shape: plates arrive as a bare array and indexes
    // as a single object. Neither is read, so the filters inside them stay missing, and so does
    // the collecting list 103.
    QVERIFY(m_server.route(kIndexPath, R"({"filterflag": 200, "stocks": [{"code": "sh000001", "name": "I"}]})"));
    m_data->loadPlateData();
    m_data->loadIndexData();
    QVERIFY(!m_data->getListVecByFilter(100));
    QVERIFY(!m_data->getListVecByFilter(200));
    QVERIFY(!m_data->getListVecByFilter(103));
}

// The file brings a list with the number that collecting uses. Its member Z is gathered like those
// of list 1, and the result, Z then A, takes the place of the file's list.
void tst_Httpdata::collectingListReplacesListOfItsCode()
{
    QVERIFY(m_server.route(kStockPath, R"([
        {"filterflag": 0, "name": "from file", "stocks": [{"code": "sz000009", "name": "Z"}]},
        {"filterflag": 1, "stocks": [{"code": "sz000001", "name": "A"}]}])"));
    m_data->init(false);
    m_data->loadStockData();
    QCOMPARE(entries(m_data->getListVecByFilter(0)), (QStringList{"sz000009:Z", "sz000001:A"}));

    // Without any member the collecting list is not stored: the file's list stays.
    m_data->clearCache();
    // The clearCache() above is needed for this route to be used: a loaded table is read from its
    // cache file and not fetched again.
    QVERIFY(m_server.route(kStockPath, R"([{"filterflag": 0, "stocks": []}, {"filterflag": 1}])"));
    m_data->loadStockData();
    QVERIFY(m_data->getListVecByFilter(0));
    QVERIFY(m_data->getListVecByFilter(0)->isEmpty());
    QVERIFY(m_data->getListVecByFilter(1)->isEmpty());
}

// A name that contains blanks is found both as written and with the blanks taken out, including
// the wide ideographic space. Names without blanks need no second key.
void tst_Httpdata::namesWithBlanksAndShortCodes()
{
    QVERIFY(m_server.route(kStockPath, R"([{"filterflag": 1, "stocks": [
        {"code": "sz000002", "name": "万 科Ａ"}, {"code": "sz000003", "name": "* ST  东　方"},
        {"code": "sh600000", "name": "浦发银行"}, {"code": "xa12345", "name": "Seven"},
        {"code": "12345", "name": "Five"}]}])"));
    m_data->init(false);
    m_data->loadStockData();

    QCOMPARE(m_data->getStockCodeByName(QStringLiteral("万 科Ａ")), QStringLiteral("sz000002"));
    QCOMPARE(m_data->getStockCodeByName(QStringLiteral("万科Ａ")), QStringLiteral("sz000002"));
    QCOMPARE(m_data->getStockCodeByName(QStringLiteral("* ST  东　方")), QStringLiteral("sz000003"));
    QCOMPARE(m_data->getStockCodeByName(QStringLiteral("*ST东方")), QStringLiteral("sz000003"));
    QCOMPARE(m_data->getStockCodeByName(QStringLiteral("浦发银行")), QStringLiteral("sh600000"));
    QCOMPARE(m_data->getStockCodeByName(QStringLiteral("unknown")), QString());
    // The two names with blanks give two keys each and the three others one each: 2 + 2 + 3 = 7.
    QCOMPARE(m_data->getStockNameToCodeMap().size(), 7);

    // The key is formed from the last six characters in upper case: sh600000 gives 600000 and
    // xa12345 gives A12345. A code of just five characters ends up under the empty key.
    const QMap<QString, QString> &shortCodes = m_data->getStockShortCodeToCodeMap();
    QCOMPARE(shortCodes.value(QStringLiteral("600000")), QStringLiteral("sh600000"));
    QCOMPARE(shortCodes.value(QStringLiteral("A12345")), QStringLiteral("xa12345"));
    QVERIFY(!shortCodes.contains(QStringLiteral("a12345")));
    QCOMPARE(shortCodes.value(QString()), QStringLiteral("12345"));
}

// A pair counts when both key and value are text and not empty; the number 3 as a value is treated
// like an empty one. When no pair is left, or the layout is wrong, reading reports false and
// leaves an empty map.
void tst_Httpdata::plateIndChainData_data()
{
    QTest::addColumn<QByteArray>("doc");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<QString>("map");

    QTest::newRow("pairs, empty and mistyped ones skipped")
        << QByteArray(R"({"plateIndChainMap": {"map": [{"key": "bk1", "value": "c1"}, {"key": "", "value": "x"},
                         {"key": "bk2", "value": ""}, {"key": "bk3", "value": 3}, 7, {"key": "bk4"},
                         {"key": "bk5", "value": "c5"}]}})")
        << true << "bk1=c1;bk5=c5";
    QTest::newRow("only empty keys or values") << QByteArray(R"({"plateIndChainMap": {"map": [
                                                    {"key": "", "value": "x"}, {"key": "k", "value": ""}]}})")
                                                << false << "";
    QTest::newRow("empty map") << QByteArray(R"({"plateIndChainMap": {"map": []}})") << false << "";
    QTest::newRow("map not an array") << QByteArray(R"({"plateIndChainMap": {"map": {"key": "k"}}})") << false << "";
    QTest::newRow("chain map not an object") << QByteArray(R"({"plateIndChainMap": []})") << false << "";
    QTest::newRow("document is an array") << QByteArray(R"([{"key": "k", "value": "v"}])") << false << "";
    QTest::newRow("broken file") << QByteArray(R"({"plateIndChainMap": {"map": [)") << false << "";
}

// Works through the cache file, as the server has no route for the chains. The older file is read
// first, so that the second read also shows that new content replaces the old pairs rather than
// adding to them.
void tst_Httpdata::plateIndChainData()
{
    QFETCH(QByteArray, doc);
    QFETCH(bool, stored);
    QFETCH(QString, map);

    qInstallMessageHandler(captureWarnings);
    m_data->init(false);
    writeCache(QStringLiteral("plateIndchain.json"), R"({"plateIndChainMap": {"map": [{"key": "old", "value": "o"}]}})");
    // The server has no chain: each call fetches, fails and reads the file.
    QCOMPARE(m_data->getPlateIndChainMap(), (QMap<QString, QString>{{"old", "o"}}));

    writeCache(QStringLiteral("plateIndchain.json"), doc);
    QMap<QString, QString> expected;
    for (const QString &pair : map.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        expected.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
    // Reads the file directly, without a fetch. The two GETs and two warnings counted below belong
    // to the two calls of getPlateIndChainMap(), one before and one after this line.
    QCOMPARE(m_data->readPlateIndChainData(), stored);
    QCOMPARE(m_data->getPlateIndChainMap(), expected);
    QCOMPARE(m_server.hits(kChainPath), 2);
    QCOMPARE(capturedWarnings.size(), 2);
    QVERIFY(capturedWarnings.first().contains(QLatin1String("request plateIndchain.json failed")));
    QVERIFY(capturedWarnings.first().contains(QLatin1String("ContentNotFoundError")));
}

// The chains have to be asked for separately, because init(true) loads the four other tables but
// not this one. Without that call their cache file would not exist when it is compared.
void tst_Httpdata::savedCacheIsTheServerDocument()
{
    serveAllTables();
    m_data->init(true);
    QVERIFY(!m_data->getPlateIndChainMap().isEmpty());

    const QList<QPair<QString, QByteArray>> files{
        {QStringLiteral("countinfo.json"), kCountDoc}, {QStringLiteral("plateinfo.json"), kPlateDoc},
        {QStringLiteral("indexinfo.json"), kIndexDoc}, {QStringLiteral("stockinfo.json"), kStockDoc},
        {QStringLiteral("plateIndchain.json"), kChainDoc}};
    for (const auto &file : files) {
        QString error;
        // An empty result here would mean that the expected document itself could not be read, and
        // it might then equal the result of a broken cache file, so it is ruled out first.
        const QByteArray served = JsonCanon::ofBytes(file.second, &error);
        QVERIFY2(!served.isEmpty(), qPrintable(error));
        QCOMPARE(JsonCanon::ofFile(cacheFile(file.first), &error), served);
    }
    for (const QString &path : {kCountPath, kPlatePath, kIndexPath, kStockPath, kChainPath})
        QCOMPARE(m_server.hits(path), 1);
    QCOMPARE(m_data->getCodeNameByCode(QStringLiteral("sh600000")), QStringLiteral("浦发银行"));
}

// Editing the cache file by hand shows where a load gets its data: "Edited" appears after the
// second load although the server still holds the old name, and the GET count stays at 1.
void tst_Httpdata::tableIsFetchedOnceUntilClearCache()
{
    serveAllTables();
    m_data->init(false);
    m_data->loadStockData();
    QCOMPARE(m_data->getCodeNameByStocks(QStringLiteral("sz000001")), QStringLiteral("平安银行"));

    // Loaded: a load reads the cache file again, but does not fetch.
    writeCache(QStringLiteral("stockinfo.json"), R"([{"filterflag": 1, "stocks": [{"code": "sz000001", "name": "Edited"}]}])");
    m_data->loadStockData();
    QCOMPARE(m_data->getCodeNameByStocks(QStringLiteral("sz000001")), QStringLiteral("Edited"));
    QCOMPARE(m_server.hits(kStockPath), 1);

    QVERIFY(!m_data->getPlateIndChainMap().isEmpty());
    m_data->clearCache();
    // This look-up loads the table on demand. After clearCache() it fetches again, so the server's
    // name is back, although the cache file still held "Edited" up to then.
    QCOMPARE(m_data->getCodeNameByStocks(QStringLiteral("sz000001")), QStringLiteral("平安银行"));
    QCOMPARE(m_server.hits(kStockPath), 2);
    // The chains stay loaded across clearCache.
    QCOMPARE(m_data->getPlateIndChainMap().value(QStringLiteral("bk0001")), QStringLiteral("chain-bank"));
    QCOMPARE(m_server.hits(kChainPath), 1);
}

// Where the body is the good document, the status or the delay alone must cause the refusal. Where
// the status is 200 and the answer prompt, the body must do so. "null" is the odd one: it is valid
// JSON, but not usable as a table.
void tst_Httpdata::failedFetchReadsEarlierCache_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<bool>("silent");

    const QByteArray good = R"([{"filterflag": 1, "stocks": [{"code": "sz000001", "name": "New"}]}])";
    QTest::newRow("status 500") << good << 500 << 0 << false;
    QTest::newRow("status 404") << good << 404 << 0 << false;
    QTest::newRow("status 204") << QByteArray() << 204 << 0 << false;
    QTest::newRow("broken JSON") << QByteArray(R"([{"filterflag": 1, "stocks": [)") << 200 << 0 << false;
    QTest::newRow("null document") << QByteArray("null") << 200 << 0 << false;
    QTest::newRow("empty body") << QByteArray() << 200 << 0 << false;
    QTest::newRow("not JSON at all") << QByteArray("<html>busy</html>") << 200 << 0 << false;
    QTest::newRow("invalid UTF-8") << QByteArray("[\"\xff\xfe\"]") << 200 << 0 << false;
    QTest::newRow("no answer") << QByteArray() << 200 << 0 << true;
    // 1500 + 1500 = 3000 ms, so the answer is sure to come after the wait has ended.
    QTest::newRow("answer after the wait") << good << 200 << kFetchTimeoutMs + 1500 << false;
}

void tst_Httpdata::failedFetchReadsEarlierCache()
{
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(int, delayMs);
    QFETCH(bool, silent);

    // The name differs from "New" in the served body, so the look-up afterwards shows which of the
    // two documents was used.
    const QByteArray earlier = R"([{"filterflag": 1, "stocks": [{"code": "sz000001", "name": "Earlier"}]}])";
    writeCache(QStringLiteral("stockinfo.json"), earlier);
    ReferenceServer::Answer answer;
    answer.status = status;
    answer.delayMs = delayMs;
    answer.silent = silent;
    QVERIFY(m_server.route(kStockPath, body, answer));

    m_data->init(false);
    QElapsedTimer clock;
    clock.start();
    m_data->loadStockData();
    QVERIFY2(clock.elapsed() < kFetchTimeoutMs + kTimingSlackMs, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(m_data->getCodeNameByStocks(QStringLiteral("sz000001")), QStringLiteral("Earlier"));
    // Compared byte by byte: a refused answer must not even cause the earlier file to be written
    // again in another format.
    QCOMPARE(readCache(QStringLiteral("stockinfo.json")), earlier);

    // Not loaded: the next load fetches again, and takes a good answer.
    QVERIFY(m_server.route(kStockPath, R"([{"filterflag": 1, "stocks": [{"code": "sz000001", "name": "New"}]}])"));
    m_data->loadStockData();
    // The refused fetch is the first GET and this load the second. A failure must not mark the
    // table as loaded, or a good answer would be ignored until clearCache().
    QCOMPARE(m_server.hits(kStockPath), 2);
    QCOMPARE(m_data->getCodeNameByStocks(QStringLiteral("sz000001")), QStringLiteral("New"));
}

// The counterpart to the late answer above: 500 ms is well inside the 1500 ms wait, so one GET has
// to be enough.
void tst_Httpdata::answerWithinTheWaitIsTaken()
{
    ReferenceServer::Answer slow;
    slow.delayMs = kFetchTimeoutMs / 3;
    QVERIFY(m_server.route(kIndexPath, kIndexDoc, slow));
    m_data->init(false);
    m_data->loadIndexData();
    QCOMPARE(m_data->getCodeNameByCodeFromIndex(QStringLiteral("sh000001")), QStringLiteral("上证指数"));
    QCOMPARE(m_server.hits(kIndexPath), 1);
}

// The server takes the four requests but never answers, which is the worst case at program start.
// The timer shows that events are still handled during the wait: it can tick only if the waiting
// code runs an event loop.
void tst_Httpdata::initWaitsAtMost1500MsPerTableWhileEventsRun()
{
    ReferenceServer::Answer silent;
    silent.silent = true;
    for (const QString &path : {kCountPath, kPlatePath, kIndexPath, kStockPath})
        QVERIFY(m_server.route(path, QByteArray(), silent));

    int timerRuns = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&timerRuns] { ++timerRuns; });
    ticker.start(100);

    QElapsedTimer clock;
    clock.start();
    m_data->init(true);
    const qint64 elapsed = clock.elapsed();
    ticker.stop();

    // Four tables, one after the other, take about 6000 ms. The lower limit of 4 * 1400 = 5600 ms
    // allows for timers that fire a little early; the upper one is 6000 + 4000 = 10000 ms.
    QVERIFY2(elapsed >= 4 * (kFetchTimeoutMs - 100), qPrintable(QString::number(elapsed)));
    QVERIFY2(elapsed < 4 * kFetchTimeoutMs + kTimingSlackMs, qPrintable(QString::number(elapsed)));
    // A tick every 100 ms would give about 60 in 6000 ms. Asking for 20 leaves room for a slow
    // machine and still rules out a wait that blocks.
    QVERIFY2(timerRuns >= 20, qPrintable(QString::number(timerRuns)));
    for (const QString &path : {kCountPath, kPlatePath, kIndexPath, kStockPath})
        QCOMPARE(m_server.hits(path), 1);
    QCOMPARE(m_server.hits(kChainPath), 0);
    QVERIFY(m_data->getStockNameToCodeMap().isEmpty());
    // A fetch without an answer must not leave an empty file behind, which the next start would
    // find as its cache.
    QVERIFY(!QFileInfo::exists(cacheFile(QStringLiteral("countinfo.json"))));
}

// Both calls arrive from a timer while a load is still inside its wait, so they run nested in that
// load. The count and stock answers take 750 ms and the timers fire after 250 ms, which puts them
// safely in the middle.
void tst_Httpdata::uninitOrClearCacheWhileALoadWaits()
{
    ReferenceServer::Answer slow;
    slow.delayMs = kFetchTimeoutMs / 2;
    QVERIFY(m_server.route(kCountPath, kCountDoc, slow));
    QVERIFY(m_server.route(kStockPath, kStockDoc, slow));
    ReferenceServer::Answer silent;
    silent.silent = true;
    QVERIFY(m_server.route(kPlatePath, QByteArray(), silent));

    // A trading-day broadcast during the counts fetch: the fetch still
    // completes and is read.
    m_data->init(false);
    QTimer::singleShot(kFetchTimeoutMs / 6, [this] { m_data->clearCache(); });
    m_data->loadCountData();
    // 70 is the sum under 202, so the answer was read in spite of the clearCache(), and the single
    // GET shows that this look-up did not have to fetch it again.
    QCOMPARE(m_data->getCountByFiter(202, QString()), 70);
    QCOMPARE(m_server.hits(kCountPath), 1);

    // Shut down while the plates wait: the wait ends, later loads do nothing.
    QTimer::singleShot(kFetchTimeoutMs / 6, [this] { m_data->uninit(); });
    QElapsedTimer clock;
    clock.start();
    m_data->loadFromHttp();
    // The plates never get an answer, so without uninit() the wait would last the full 1500 ms.
    // Staying below that proves that it was cut short.
    QVERIFY2(clock.elapsed() < kFetchTimeoutMs, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(m_server.hits(kPlatePath), 1);
    // The stocks would follow later in the same load. No GET for them means that the load stopped
    // and did not merely skip the plates.
    QCOMPARE(m_server.hits(kStockPath), 0);
    QVERIFY(!m_data->getListVecByFilter(103));
}

// Names, counts and codes must come from memory when nothing can be written. The folder has to be
// blocked before init(), as otherwise the cache would already exist.
void tst_Httpdata::unwritableCacheFolderStillResolvesNames()
{
    blockCacheFolder();
    serveAllTables();
    m_data->init(true);
    QCOMPARE(m_data->getCodeNameByCode(QStringLiteral("sh600000")), QStringLiteral("浦发银行"));
    QCOMPARE(m_data->getCodeNameByCodeFromBk(QStringLiteral("bk0001")), QStringLiteral("银行"));
    QCOMPARE(m_data->getCodeNameByCodeFromIndex(QStringLiteral("sh000001")), QStringLiteral("上证指数"));
    QCOMPARE(m_data->getCountByFiter(0, QString()), 8);
    QCOMPARE(m_data->getStockCodeByName(QStringLiteral("平安银行")), QStringLiteral("sz000001"));

    // Loaded for the session: later loads neither fetch again nor lose it.
    m_data->loadFromHttp();
    for (const QString &path : {kCountPath, kPlatePath, kIndexPath, kStockPath})
        QCOMPARE(m_server.hits(path), 1);
    QCOMPARE(m_data->getCodeNameByStocks(QStringLiteral("sz000001")), QStringLiteral("平安银行"));

    // Once the folder is writable, the next load writes what is held.
    QVERIFY(QFile::remove(cacheDir()));
    m_data->loadFromHttp();
    QString error;
    QCOMPARE(JsonCanon::ofFile(cacheFile(QStringLiteral("stockinfo.json")), &error), JsonCanon::ofBytes(kStockDoc, &error));
    QCOMPARE(JsonCanon::ofFile(cacheFile(QStringLiteral("countinfo.json")), &error), JsonCanon::ofBytes(kCountDoc, &error));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(m_server.hits(kStockPath), 1);
}

// The same rule as for the other tables, checked apart because the chains have a loader of their
// own that reports success. It must still report true when the fetched document could not be
// saved.
void tst_Httpdata::chainInUnwritableCacheFolderIsKept()
{
    blockCacheFolder();
    QVERIFY(m_server.route(kChainPath, kChainDoc));
    m_data->init(false);
    const QMap<QString, QString> chains{{"bk0001", "chain-bank"}, {"bk0101", "chain-chip"}};
    QCOMPARE(m_data->getPlateIndChainMap(), chains);
    QVERIFY(m_data->loadPlateIndChainData());
    QCOMPARE(m_data->getPlateIndChainMap(), chains);
    QCOMPARE(m_server.hits(kChainPath), 1);

    QVERIFY(QFile::remove(cacheDir()));
    // After the block is gone, asking for the map is enough to write the file; the GET count stays
    // at 1, so the content is what was held.
    QCOMPARE(m_data->getPlateIndChainMap(), chains);
    QString error;
    QCOMPARE(JsonCanon::ofFile(cacheFile(QStringLiteral("plateIndchain.json")), &error),
             JsonCanon::ofBytes(kChainDoc, &error));
    QCOMPARE(m_server.hits(kChainPath), 1);
}

// The table number is an index shared with the arrays and the switch in the test: 0 counts, 1
// plates, 2 indexes, 3 stocks, 4 chains. The bodies are valid JSON throughout, so it is the layout
// that has to be recognised as wrong.
void tst_Httpdata::wrongLayoutKeepsCacheAndTable_data()
{
    QTest::addColumn<int>("table");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("stocks: error object") << 3 << QByteArray(R"({"error":"busy"})");
    QTest::newRow("stocks: empty array") << 3 << QByteArray("[]");
    QTest::newRow("stocks: lists without filter") << 3 << QByteArray(R"([{"name": "x", "stocks": []}])");
    QTest::newRow("plates: error object") << 1 << QByteArray(R"({"error":"busy"})");
    QTest::newRow("plates: no categories") << 1 << QByteArray(R"({"bkCategory": []})");
    QTest::newRow("indexes: empty array") << 2 << QByteArray("[]");
    QTest::newRow("counts: error object") << 0 << QByteArray(R"({"error":"busy"})");
    QTest::newRow("counts: empty array") << 0 << QByteArray("[]");
    QTest::newRow("chains: error object") << 4 << QByteArray(R"({"error":"busy"})");
}

void tst_Httpdata::wrongLayoutKeepsCacheAndTable()
{
    QFETCH(int, table);
    QFETCH(QByteArray, body);
    const QString files[] = {QStringLiteral("countinfo.json"), QStringLiteral("plateinfo.json"),
                             QStringLiteral("indexinfo.json"), QStringLiteral("stockinfo.json"),
                             QStringLiteral("plateIndchain.json")};
    const QString paths[] = {kCountPath, kPlatePath, kIndexPath, kStockPath, kChainPath};
    const QString file = files[table];
    serveAllTables();
    m_data->init(true);
    QVERIFY(!m_data->getPlateIndChainMap().isEmpty());
    const QByteArray before = readCache(file);
    // Without this check the later comparisons could pass with two unreadable files, since
    // readCache() gives an empty array for those.
    QVERIFY(!before.isEmpty());

    // Looks into all five tables, whichever one the row is about, so that a refused answer cannot
    // disturb the others unnoticed. A failed check inside leaves only the lambda, not the test.
    const auto resolves = [this] {
        QCOMPARE(m_data->getCodeNameByCode(QStringLiteral("sh600000")), QStringLiteral("浦发银行"));
        QCOMPARE(m_data->getCodeNameByCodeFromBk(QStringLiteral("bk0001")), QStringLiteral("银行"));
        QCOMPARE(m_data->getCodeNameByCodeFromIndex(QStringLiteral("sh000001")), QStringLiteral("上证指数"));
        QCOMPARE(m_data->getCountByFiter(0, QString()), 8);
        QCOMPARE(m_data->getPlateIndChainMap().value(QStringLiteral("bk0001")), QStringLiteral("chain-bank"));
    };

    // Arriving while the table is held: neither table nor file change.
    switch (table) {
    case 0:
        m_data->onCountDataArrived(5, body);
        break;
    case 1:
        m_data->onPlateDataArrived(5, body);
        break;
    case 2:
        m_data->onIndexDataArrived(5, body);
        break;
    case 3:
        m_data->onStockDataArrived(5, body);
        break;
    default:
        break; // the chains have no handler
    }
    resolves();
    QCOMPARE(readCache(file), before);

    // Fetched after a trading-day broadcast (the chains, which that keeps,
    // after a restart): refused, the earlier cache is read.
    QVERIFY(m_server.route(paths[table], body));
    // clearCache() keeps the chains, so they would not be fetched again. A new object is the way
    // to make them load from the start, with the cache files still in place.
    if (table == 4) {
        m_data.reset(new TestHttpdata);
        m_data->init(false);
    } else {
        m_data->clearCache();
    }
    // loadFromHttp() does not include the chains, hence the separate call. It has to return true
    // for the refused answer as well, because the earlier file can be read.
    m_data->loadFromHttp();
    QVERIFY(m_data->loadPlateIndChainData());
    QCOMPARE(readCache(file), before);
    resolves();
    // Not loaded: a good answer is taken at the next load.
    const QByteArray goodDocs[] = {kCountDoc, kPlateDoc, kIndexDoc, kStockDoc, kChainDoc};
    QVERIFY(m_server.route(paths[table], goodDocs[table]));
    // The count up to here differs between rows, so it is taken as a base. Exactly one more GET
    // shows that the refused table was still open for a fetch.
    const int hits = m_server.hits(paths[table]);
    m_data->loadFromHttp();
    m_data->loadPlateIndChainData();
    QCOMPARE(m_server.hits(paths[table]), hits + 1);
}

// Size alone has to be the reason for the refusal: the server adds blanks, which leave the JSON
// valid. One byte above the cap is refused and a document of exactly the cap is taken, so the
// limit itself is allowed.
void tst_Httpdata::documentAboveTheCapIsRefused()
{
    QCOMPARE(Httpdata::kMaxDocumentBytes, qint64(32 * 1024 * 1024));
    // The same rule under a small cap, so the test moves kilobytes, not 32 MiB.
    constexpr qint64 kCap = 64 * 1024;
    m_data->setMaxDocumentBytes(kCap);
    serveAllTables();
    m_data->init(true);
    const QByteArray before = readCache(QStringLiteral("stockinfo.json"));
    // Installed after the first load, so warnings from setting up do not enter the count below.
    qInstallMessageHandler(captureWarnings);

    // A valid stock list, padded past the cap by the server.
    const QByteArray edited = R"([{"filterflag": 1, "stocks": [{"code": "sz000001", "name": "Edited"}]}])";
    ReferenceServer::Answer huge;
    // 65536 + 1 = 65537 bytes, the smallest size that must be refused.
    huge.padTo = kCap + 1;
    QVERIFY(m_server.route(kStockPath, edited, huge));
    // Makes the table fetch again; a loaded one would just re-read its cache file and never meet
    // the padded answer.
    m_data->clearCache();
    m_data->loadStockData();
    QCOMPARE(m_server.hits(kStockPath), 2);
    QCOMPARE(readCache(QStringLiteral("stockinfo.json")), before);
    QCOMPARE(m_data->getCodeNameByStocks(QStringLiteral("sz000001")), QStringLiteral("平安银行"));
    QVERIFY2(capturedWarnings.filter(QStringLiteral("stockinfo.json refused: the answer is above the cap of %1 bytes").arg(kCap)).size() == 1,
             qPrintable(capturedWarnings.join('\n')));

    // At the cap it is taken.
    huge.padTo = kCap;
    // No clearCache() is needed before the next load: the refused answer left the table unloaded,
    // so it is fetched again.
    QVERIFY(m_server.route(kStockPath, edited, huge));
    m_data->loadStockData();
    QCOMPARE(m_data->getCodeNameByStocks(QStringLiteral("sz000001")), QStringLiteral("Edited"));
}

// Follows one cache file through two starts. The user's copy comes from the program folder while
// there is none, is replaced by a good answer, and must not fall back to the shipped state at the
// second start.
void tst_Httpdata::shippedCacheIsCopiedOnce()
{
    const QByteArray shipped = R"([{"filterflag": 1, "stocks": [{"code": "sz000001", "name": "Shipped"}]}])";
    QVERIFY(QDir().mkpath(QFileInfo(shippedFile(QStringLiteral("stockinfo.json"))).absolutePath()));
    QFile file(shippedFile(QStringLiteral("stockinfo.json")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(shipped);
    file.close();
    // The shipped file is read-only, and the user's copy must be replaceable all the same, which
    // the load further down shows. A copy that took over these permissions could stand in the way.
    QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));

    // No server: the shipped copy answers.
    m_data->init(false);
    // init(false) loads no table but has already made the copy, so the file is there before the
    // first look-up.
    QCOMPARE(readCache(QStringLiteral("stockinfo.json")), shipped);
    QCOMPARE(m_data->getCodeNameByStocks(QStringLiteral("sz000001")), QStringLiteral("Shipped"));

    // The server's document replaces the user's copy, never the shipped one,
    // and a second start does not copy the shipped one over it.
    QVERIFY(m_server.route(kStockPath, kStockDoc));
    m_data->loadStockData();
    QString error;
    QCOMPARE(JsonCanon::ofFile(cacheFile(QStringLiteral("stockinfo.json")), &error), JsonCanon::ofBytes(kStockDoc, &error));
    // A new object over the same folders plays the part of the second program start.
    m_data.reset(new TestHttpdata);
    m_data->init(false);
    QCOMPARE(JsonCanon::ofFile(cacheFile(QStringLiteral("stockinfo.json")), &error), JsonCanon::ofBytes(kStockDoc, &error));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), shipped);
    // For the counts nothing was shipped and nothing fetched, so no file may appear for them.
    QVERIFY(!QFileInfo::exists(cacheFile(QStringLiteral("countinfo.json"))));
}

// Usable cache files and a ready server are in place, so empty answers can only come from the
// state of the object: before init() and after uninit() it must not load, not even from the files.
void tst_Httpdata::loadsWithoutClientReadNothing()
{
    serveAllTables();
    writeCache(QStringLiteral("countinfo.json"), kCountDoc);
    writeCache(QStringLiteral("stockinfo.json"), kStockDoc);
    writeCache(QStringLiteral("plateIndchain.json"), kChainDoc);

    // Before init.
    m_data->loadCountData();
    m_data->loadStockData();
    m_data->loadFromHttp();
    QCOMPARE(m_data->getCountByFiter(0, QString()), -1);
    QVERIFY(!m_data->getListVecByFilter(1));
    QCOMPARE(m_data->getCodeNameByCode(QStringLiteral("sh600000")), QString());
    QVERIFY(!m_data->loadPlateIndChainData());
    QVERIFY(m_data->getPlateIndChainMap().isEmpty());

    // After uninit the tables keep what they hold and nothing more is read.
    m_data->init(false);
    m_data->loadStockData();
    QCOMPARE(m_data->getCodeNameByStocks(QStringLiteral("sh600000")), QStringLiteral("浦发银行"));
    m_data->uninit();
    // Carries out deletions that uninit() may have left to deleteLater(), so the calls below meet
    // the final state and not one where old objects are still alive.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_data->clearCache();
    // The same look-up succeeded before uninit(). With the table cleared and loading switched off,
    // it has to end in an empty name instead of a fetch or a read of the file.
    QCOMPARE(m_data->getCodeNameByStocks(QStringLiteral("sh600000")), QString());
    QCOMPARE(m_data->getFilterByCode(QStringLiteral("bk0101")), 0);

    // The one GET belongs to the load between init() and uninit().
    QCOMPARE(m_server.hits(kStockPath), 1);
    QCOMPARE(m_server.hits(kCountPath) + m_server.hits(kChainPath) + m_server.hits(kPlatePath), 0);
}

// The handler number is an index into the array of member functions in the test. The index
// children have no path in their row, since loadFromHttp() has no table to compare them with here.
void tst_Httpdata::replyHandlersSaveTheirCacheFile_data()
{
    QTest::addColumn<int>("handler");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("doc");

    QTest::newRow("counts") << 0 << "countinfo.json" << kCountPath << kCountDoc;
    QTest::newRow("plates") << 1 << "plateinfo.json" << kPlatePath << kPlateDoc;
    QTest::newRow("indexes") << 2 << "indexinfo.json" << kIndexPath << kIndexDoc;
    QTest::newRow("stocks") << 3 << "stockinfo.json" << kStockPath << kStockDoc;
    QTest::newRow("index children") << 4 << "indexStockChildList.json" << QString() << QByteArray(R"({"sh000001": ["a"]})");
}

void tst_Httpdata::replyHandlersSaveTheirCacheFile()
{
    QFETCH(int, handler);
    QFETCH(QString, file);
    QFETCH(QString, path);
    QFETCH(QByteArray, doc);

    using Handler = void (TestHttpdata::*)(qint64, const QByteArray &);
    // The functions belong to Httpdata, so these expressions have a type of the base class; C++
    // converts them to pointers to members of TestHttpdata. Going through TestHttpdata is needed
    // for access, because the functions are protected in the base.
    const Handler handlers[] = {&TestHttpdata::onCountDataArrived, &TestHttpdata::onPlateDataArrived,
                                &TestHttpdata::onIndexDataArrived, &TestHttpdata::onStockDataArrived,
                                &TestHttpdata::onIndexStockChildList};
    const Handler arrived = handlers[handler];
    m_data->init(false);

    (m_data.get()->*arrived)(7, QByteArray("{broken"));
    (m_data.get()->*arrived)(8, QByteArray("null"));
    // Neither cut-off JSON nor a bare null may create the cache file. Only the third call, with a
    // real document, does.
    QVERIFY(!QFileInfo::exists(cacheFile(file)));

    (m_data.get()->*arrived)(9, doc);
    QString error;
    QCOMPARE(JsonCanon::ofFile(cacheFile(file), &error), JsonCanon::ofBytes(doc, &error));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // Loaded means held: the table is in memory at once.
    QCOMPARE(m_data->getStockNameToCodeMap().isEmpty(), handler == 0 || handler == 2 || handler == 4);
    if (path.isEmpty())
        return;
    // A load then does not fetch.
    m_data->loadFromHttp();
    QCOMPARE(m_server.hits(path), 0);
    // The load asks for the other tables as well, but the server has no routes for them. Therefore
    // the map is filled in the same rows as before, and a filled one has survived the load.
    QCOMPARE(m_data->getStockNameToCodeMap().isEmpty(), handler == 0 || handler == 2);
}

// Puts together the worst start: one cache file is damaged, one is empty, the others do not exist,
// and the server has no routes. The checks list the neutral answers callers can rely on: null for
// lists, -1 for counts and plate categories, 0 for the filter of a code, and empty names.
void tst_Httpdata::firstStartWithoutNetworkAnswersEmpty()
{
    writeCache(QStringLiteral("stockinfo.json"), "{not json");
    writeCache(QStringLiteral("countinfo.json"), "");
    m_data->init(true);

    QVERIFY(!m_data->getListVecByFilter(0));
    QVERIFY(!m_data->getListMapByFilter(202));
    QCOMPARE(m_data->getCountByFiter(0, QString()), -1);
    QCOMPARE(m_data->getfilterByBkCode(QStringLiteral("bk0001")), -1);
    QCOMPARE(m_data->getCodeNameByCode(QStringLiteral("sh600000")), QString());
    QCOMPARE(m_data->getFilterByCode(QStringLiteral("sh600000")), 0);
    QVERIFY(!m_data->isHasObjFromFilter(QStringLiteral("sh600000"), 2));
    QVERIFY(!m_data->getChildStockByBkCode(QStringLiteral("bk0001")));
    QVERIFY(m_data->getPlateIndChainMap().isEmpty());
    QVERIFY(m_data->getFormatDataFromBkList(103).isEmpty());
}

// The rows fix which source wins. sz009999 is in lists 1 and 6 and gives 6; sz000001 is a stock
// and also listed among the plates and gives 1. bk0999 is in no list but has category 103 in the
// counts, whereas bk0201 has a name in list 102 but no entry in the counts and gives 0.
void tst_Httpdata::getFilterByCode_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("filter");

    QTest::newRow("lists 6 and 1 give 6") << "sz009999" << 6;
    QTest::newRow("list 1") << "sz000002" << 1;
    QTest::newRow("list 2") << "sh600000" << 2;
    QTest::newRow("index") << "sz399001" << 202;
    QTest::newRow("index list 501 only") << "sh000300" << 0;
    QTest::newRow("plate of category 100") << "bk0001" << 100;
    QTest::newRow("plate of category 101") << "bk0101" << 101;
    QTest::newRow("plate of category 103 in no list") << "bk0999" << 103;
    QTest::newRow("plate in a category list but not in the counts") << "bk0201" << 0;
    QTest::newRow("stock that is also a plate member") << "sz000001" << 1;
    QTest::newRow("unknown") << "zz000000" << 0;
    QTest::newRow("empty") << "" << 0;
}

void tst_Httpdata::getFilterByCode()
{
    QFETCH(QString, code);
    QFETCH(int, filter);
    serveAllTables();
    m_data->init(true);
    QCOMPARE(m_data->getFilterByCode(code), filter);
}

// A plate's category stands in the counts, so for bk0101 one GET is enough and the lists are left
// alone.
void tst_Httpdata::plateFilterNeedsNoList()
{
    QVERIFY(m_server.route(kCountPath, kCountDoc));
    m_data->init(false);
    QCOMPARE(m_data->getFilterByCode(QStringLiteral("bk0101")), 101);
    QCOMPARE(m_server.hits(kCountPath), 1);
    QCOMPARE(m_server.hits(kStockPath) + m_server.hits(kIndexPath) + m_server.hits(kPlatePath), 0);

    // A category 103 plate is looked for in the lists, each loaded on demand.
    QCOMPARE(m_data->getFilterByCode(QStringLiteral("bk0999")), 103);
    QCOMPARE(m_server.hits(kIndexPath), 1);
    // There is no stock route, so a try leaves the table unloaded and the next list look-up tries
    // again. That makes two GETs for one question.
    QCOMPARE(m_server.hits(kStockPath), 2);
}

// With a plate code the filter acts as a gate: it must have a count of its own, and the answer is
// then the plate's count. Filter 1 has a count, so bk0101 gives 1; filter 999 has none, so bk0001
// gives -1 although its own count is 2.
void tst_Httpdata::getCountByFiter_data()
{
    QTest::addColumn<int>("filter");
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("count");

    QTest::newRow("list") << 100 << "" << 2;
    QTest::newRow("all stocks") << 0 << "" << 8;
    QTest::newRow("all indexes") << 202 << "" << 70;
    QTest::newRow("all plates") << 103 << "" << 5;
    QTest::newRow("plate under its own category") << 100 << "bk0001" << 2;
    QTest::newRow("plate under any filter with a count") << 1 << "bk0101" << 1;
    QTest::newRow("plate under a filter without a count") << 999 << "bk0001" << -1;
    QTest::newRow("plate without a count") << 100 << "bk0002" << -1;
    QTest::newRow("plate with count 0") << 100 << "bk0999" << 0;
    QTest::newRow("filter without a count") << 4 << "" << -1;
}

void tst_Httpdata::getCountByFiter()
{
    QFETCH(int, filter);
    QFETCH(QString, code);
    QFETCH(int, count);
    QVERIFY(m_server.route(kCountPath, kCountDoc));
    m_data->init(false);
    // Counts load on the first look-up.
    QCOMPARE(m_data->getCountByFiter(filter, code), count);
    // Holds for the rows that give -1 too: once the counts are loaded, an unknown filter or plate
    // does not trigger another fetch.
    QCOMPARE(m_server.hits(kCountPath), 1);
}

// One code goes through four look-ups with different reach. For sz000001 the stock name comes
// before the plate name in the general look-up, while the plate look-up returns its own name for
// the same code.
void tst_Httpdata::codeNames_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("byCode");
    QTest::addColumn<QString>("byStocks");
    QTest::addColumn<QString>("fromBk");
    QTest::addColumn<QString>("fromIndex");

    QTest::newRow("list 1 before plates") << "sz000001" << "平安银行" << "平安银行" << "同码板块" << "";
    QTest::newRow("list 2") << "sh688001" << "华兴源创" << "华兴源创" << "" << "";
    QTest::newRow("plate") << "bk0002" << "证券" << "" << "证券" << "";
    QTest::newRow("index of 200") << "sh000001" << "上证指数" << "" << "" << "上证指数";
    QTest::newRow("index of 501 only") << "sh000300" << "" << "" << "" << "";
    QTest::newRow("code of lists 1 and 6") << "sz009999" << "测试存托" << "测试存托" << "" << "";
    QTest::newRow("unknown") << "sz999999" << "" << "" << "" << "";
}

void tst_Httpdata::codeNames()
{
    QFETCH(QString, code);
    QFETCH(QString, byCode);
    QFETCH(QString, byStocks);
    QFETCH(QString, fromBk);
    QFETCH(QString, fromIndex);

    serveAllTables();
    m_data->init(false);
    // Every table loads on demand.
    QCOMPARE(m_data->getCodeNameByCode(code), byCode);
    QCOMPARE(m_data->getCodeNameByStocks(code), byStocks);
    QCOMPARE(m_data->getCodeNameByCodeFromBk(code), fromBk);
    QCOMPARE(m_data->getCodeNameByCodeFromIndex(code), fromIndex);
    // The limit is one GET per table over all four look-ups, including the row with the unknown
    // code, which searches without finding anything.
    for (const QString &path : {kStockPath, kPlatePath, kIndexPath})
        QVERIFY(m_server.hits(path) <= 1);
}

// An empty code is turned down before any table is touched. The look-ups by name and by plate
// children do not load on demand either, so they miss data that the server would deliver.
void tst_Httpdata::emptyCodeLoadsNothing()
{
    serveAllTables();
    m_data->init(false);
    QCOMPARE(m_data->getCodeNameByCode(QString()), QString());
    QCOMPARE(m_data->getCodeNameByStocks(QString()), QString());
    QCOMPARE(m_data->getStockCodeByName(QStringLiteral("浦发银行")), QString());
    QVERIFY(!m_data->getChildStockByBkCode(QStringLiteral("bk0001")));
    for (const QString &path : {kCountPath, kPlatePath, kIndexPath, kStockPath, kChainPath})
        QCOMPARE(m_server.hits(path), 0);
}

// The stock look-up goes through lists 1 and 2, and each missing list costs a try as long as the
// table is not loaded. Hence 2 GETs, then 4, and a fifth for the single list 0.
void tst_Httpdata::missingListIsFetchedOnEveryLookUp()
{
    // The server holds no stock table: lists 1 and 2 stay missing.
    m_data->init(false);
    QCOMPARE(m_data->getCodeNameByStocks(QStringLiteral("sh600000")), QString());
    QCOMPARE(m_server.hits(kStockPath), 2);
    QCOMPARE(m_data->getCodeNameByStocks(QStringLiteral("sh600000")), QString());
    QCOMPARE(m_server.hits(kStockPath), 4);
    QVERIFY(!m_data->isHasObjFromFilter(QStringLiteral("sh600000"), 0));
    QCOMPARE(m_server.hits(kStockPath), 5);

    // A list the table does not hold re-reads the file but fetches no more.
    QVERIFY(m_server.route(kStockPath, R"([{"filterflag": 1, "stocks": [{"code": "sz000001", "name": "A"}]}])"));
    QCOMPARE(m_data->getCodeNameByStocks(QStringLiteral("sh600000")), QString());
    QCOMPARE(m_data->getCodeNameByStocks(QStringLiteral("sh600000")), QString());
    // Just one more GET after the route was set: the first try succeeds and marks the table as
    // loaded. List 2 is still missing, but from then on its absence leads to reading the file, not
    // to the network.
    QCOMPARE(m_server.hits(kStockPath), 6);
    QVERIFY(!m_data->getListVecByFilter(2));
}

// Lists 3 and 6 are not fetched when asked for, so the same question gives a different answer
// before and after the stock table is loaded. Callers who need the mark or the growth board check
// have to load first.
void tst_Httpdata::markTagTypeAndGrowthBoard()
{
    serveAllTables();
    m_data->init(false);
    // List 6 is not loaded on demand here.
    QCOMPARE(m_data->getMarkTagType(QStringLiteral("sz009999")), QString());
    QCOMPARE(m_server.hits(kStockPath), 0);

    // Nor is list 3: no table holds it on demand.
    QVERIFY(!m_data->isCybStock(QStringLiteral("sz300001")));
    QCOMPARE(m_server.hits(kStockPath), 0);
    m_data->loadStockData();
    QVERIFY(m_data->isCybStock(QStringLiteral("sz300001")));
    QVERIFY(!m_data->isCybStock(QStringLiteral("sz000001")));
    // sz009999 is in list 6 and gets the mark; sz000001 is in list 1 alone and gets none.
    QCOMPARE(m_data->getMarkTagType(QStringLiteral("sz009999")), QStringLiteral("CDR"));
    QCOMPARE(m_data->getMarkTagType(QStringLiteral("sz000001")), QString());
    QVERIFY(m_data->isHasObjFromFilter(QStringLiteral("sz009999"), 1));
    QVERIFY(!m_data->isHasObjFromFilter(QStringLiteral("sz009999"), 2));
    QCOMPARE(m_server.hits(kStockPath), 1);
}

// Filters 3 to 6 and 501 load nothing, although documents in this file contain lists 3, 6 and 501.
// Preloading thus covers 0 to 2, 100 to 103 and 200 to 202.
void tst_Httpdata::preLoadeLoadsTheTableOfTheFilter_data()
{
    QTest::addColumn<int>("filter");
    QTest::addColumn<QString>("path");

    for (int filter : {0, 1, 2})
        QTest::addRow("%d", filter) << filter << kStockPath;
    for (int filter : {100, 101, 102, 103})
        QTest::addRow("%d", filter) << filter << kPlatePath;
    for (int filter : {200, 201, 202})
        QTest::addRow("%d", filter) << filter << kIndexPath;
    for (int filter : {3, 4, 5, 6, 501, 1001, -1, 104, 203})
        QTest::addRow("%d", filter) << filter << QString();
}

void tst_Httpdata::preLoadeLoadsTheTableOfTheFilter()
{
    QFETCH(int, filter);
    QFETCH(QString, path);
    serveAllTables();
    m_data->init(false);
    m_data->preLoade(filter);
    // Going through all five tables also catches a load too many, for instance of the counts.
    for (const QString &table : {kCountPath, kPlatePath, kIndexPath, kStockPath, kChainPath})
        QCOMPARE(m_server.hits(table), table == path ? 1 : 0);
}

// Everything is filled first, including a grouped list, so that an empty result after clearCache()
// means it was dropped and not that it never existed.
void tst_Httpdata::clearCacheDropsTablesAndReloadsOnDemand()
{
    serveAllTables();
    m_data->init(true);
    QVERIFY(!m_data->getStockNameToCodeMap().isEmpty());
    QVERIFY(m_data->getChildStockByBkCode(QStringLiteral("bk0001")));
    QVERIFY(!m_data->getFormatDataFromBkList(100).isEmpty());

    m_data->clearCache();
    QVERIFY(m_data->getStockNameToCodeMap().isEmpty());
    QVERIFY(m_data->getStockShortCodeToCodeMap().isEmpty());
    QVERIFY(!m_data->getChildStockByBkCode(QStringLiteral("bk0001")));
    QCOMPARE(m_data->getMarkTagType(QStringLiteral("sz009999")), QString());
    QVERIFY(m_data->getImpIndexStockVec().isEmpty());
    QCOMPARE(m_data->getImpIndexStockMap().size(), 14);
    // The look-ups above do not load on demand: they see the empty tables, and the GET counts
    // remain at 1.
    for (const QString &path : {kCountPath, kPlatePath, kIndexPath, kStockPath})
        QCOMPARE(m_server.hits(path), 1);

    // From here on the tables return one by one, as they are needed: the plate name brings back
    // the plates, and the category brings back the counts together with the two children of
    // bk0001. The stocks are not asked for and stay at one GET.
    QCOMPARE(m_data->getCodeNameByCodeFromBk(QStringLiteral("bk0001")), QStringLiteral("银行"));
    QCOMPARE(m_server.hits(kPlatePath), 2);
    QCOMPARE(m_data->getfilterByBkCode(QStringLiteral("bk0001")), 100);
    QCOMPARE(m_server.hits(kCountPath), 2);
    QCOMPARE(m_data->getChildStockByBkCode(QStringLiteral("bk0001"))->size(), 2);
    QCOMPARE(m_server.hits(kStockPath), 1);
}

// Groups join two neighbouring letters, taken from the pinyin initial of a Chinese name or the
// first Latin letter in either case. Within a group the letters are sorted, so 安徽 and alpha come
// before 北京 although 北京 precedes alpha in the document. Digits go to "#" at the end, and "*ST板块"
// and the empty name are left out. Pairs without a member do not appear.
void tst_Httpdata::groupedListByInitials()
{
    QVERIFY(m_server.route(kPlatePath, R"({"bkCategory": [{"filterflag": 102, "stocks": [
        {"code": "p1", "name": "大连板块"}, {"code": "p2", "name": "安徽板块"}, {"code": "p3", "name": "*ST板块"},
        {"code": "p4", "name": "3D打印"}, {"code": "p5", "name": "北京板块"}, {"code": "p6", "name": "alpha"},
        {"code": "p7", "name": ""}, {"code": "p8", "name": "Zeta"}, {"code": "p9", "name": "云南板块"},
        {"code": "p10", "name": "5G"}, {"code": "p11", "name": "成都板块"}]}]})"));
    // Latin-1 cannot express Chinese characters, so initials found through the locale codec would
    // come out wrong. The grouping has to work without it.
    QTextCodec *const localeCodec = QTextCodec::codecForName("ISO-8859-1");
    QTextCodec::setCodecForLocale(localeCodec);
    // A guard is used because a failed check returns early; otherwise the changed codec would stay
    // in force for the tests that follow. Null gives the choice back to Qt.
    const auto restore = qScopeGuard([] { QTextCodec::setCodecForLocale(nullptr); });
    m_data->init(false);

    const QVector<BlockFormatDataItem> grouped = m_data->getFormatDataFromBkList(102);
    QCOMPARE(groups(grouped), (QStringList{QStringLiteral("AB=安徽板块,alpha,北京板块"), QStringLiteral("CD=成都板块,大连板块"),
                                           QStringLiteral("YZ=云南板块,Zeta"), QStringLiteral("#=3D打印,5G")}));
    QCOMPARE(grouped.first().stocks.first().code, QStringLiteral("p2"));
    // The process-wide codec is not ours to change.
    QCOMPARE(QTextCodec::codecForLocale(), localeCodec);
}

// Grouping is done once per filter and then kept, so a change to the list below does not show
// until clearCache(). Code that alters a list in place has to take that into account.
void tst_Httpdata::groupedListIsBuiltOncePerFilter()
{
    QVERIFY(m_server.route(kPlatePath, R"({"bkCategory": [{"filterflag": 100, "stocks": [
        {"code": "p1", "name": "安徽"}, {"code": "p2", "name": "北京"}, {"code": "p3", "name": "大连"},
        {"code": "p4", "name": "3D"}]}]})"));
    m_data->init(false);
    const QVector<BlockFormatDataItem> first = m_data->getFormatDataFromBkList(100);
    QCOMPARE(groups(first), (QStringList{"AB=安徽,北京", "CD=大连", "#=3D"}));

    // The list changes, the grouped copy does not until clearCache.
    QVector<VornData::StockTable> *items = m_data->getListVecByFilter(100);
    QVERIFY(items);
    items->clear();
    items->append(VornData::StockTable{QStringLiteral("p9"), QStringLiteral("云南")});
    QCOMPARE(groups(m_data->getFormatDataFromBkList(100)), groups(first));
    QCOMPARE(m_data->getFormatDataFromBkList(100).size(), 3);

    m_data->clearCache();
    // The new route has to be set before the next look-up, because that look-up is what fetches
    // the plates again.
    QVERIFY(m_server.route(kPlatePath, R"({"bkCategory": [{"filterflag": 100, "stocks": [{"code": "p9", "name": "云南"}]}]})"));
    QCOMPARE(groups(m_data->getFormatDataFromBkList(100)), QStringList{"YZ=云南"});
}

// Three ways to get no groups: a list without members, a filter without a list, and names that
// start with neither letter nor digit, such as "*ST" and "##".
void tst_Httpdata::groupedListOfEmptyOrMissingListIsNotKept()
{
    QVERIFY(m_server.route(kPlatePath, R"({"bkCategory": [{"filterflag": 100, "stocks": []},
        {"filterflag": 101, "stocks": [{"code": "p1", "name": "*ST"}, {"code": "p2", "name": "##"}]}]})"));
    m_data->init(false);
    QVERIFY(m_data->getFormatDataFromBkList(100).isEmpty());
    QVERIFY(m_data->getFormatDataFromBkList(7).isEmpty());
    QVERIFY(m_data->getFormatDataFromBkList(101).isEmpty());

    QVector<VornData::StockTable> *items = m_data->getListVecByFilter(100);
    QVERIFY(items);
    // The empty result from before must not have been kept, or the new member would stay hidden
    // until clearCache(). Here it shows up at once under "AB".
    items->append(VornData::StockTable{QStringLiteral("p1"), QStringLiteral("北京")});
    QCOMPARE(groups(m_data->getFormatDataFromBkList(100)), QStringList{"AB=北京"});
}

// Runs the tests under a QCoreApplication, which supplies the event handling that fetches and
// timers need, without a display. The .moc file is included below because the class with Q_OBJECT
// is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(tst_Httpdata)
#include "tst_httpdata.moc"
