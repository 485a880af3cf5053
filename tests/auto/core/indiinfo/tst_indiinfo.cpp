/*
 * Drives the configuration singleton through real files: a test writes an application copy and
 * perhaps a user copy of indiinfo.json, loads them, and compares the resulting list, the maps by
 * name and by id, the defaults and whatever a save writes back. Because the configuration and the
 * user-data manager are singletons that outlive a test, init() empties both folders and resets
 * them before each test and each data row. Definitions are turned into JSON for comparison, so a
 * table row states its expectation in the same notation as its input. Messages are captured for
 * the whole run, which lets one test count the timed reads.
 */
#include "jsoncanon.h"
#include "vorncfg.h"
#include "vornuserdatamgr.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kUserId[] = "u1";

// Qt may call a message handler from any thread, so g_messages is touched only under this lock.
QMutex g_messagesLock;
QStringList g_messages;

// Stores the text and forwards nothing, so while it is installed the handler that was active
// before sees no messages.
void captureMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    QMutexLocker lock(&g_messagesLock);
    g_messages.append(message);
}

QString text(const std::string &utf8)
{
    return QString::fromStdString(utf8);
}

QJsonObject coloursOf(const QMap<int, QColor> &colours)
{
    QJsonObject out;
    for (auto it = colours.cbegin(); it != colours.cend(); ++it) {
        // An invalid QColor still has a name, that of black, so it gets a word of its own;
        // otherwise a rejected colour would look like a real one. Keys become text because JSON
        // object keys are strings.
        out.insert(QString::number(it.key()),
                   it.value().isValid() ? it.value().name(QColor::HexArgb) : QStringLiteral("invalid"));
    }
    return out;
}

// Every field of a definition, as JSON, so that a table row can name the
// fields it expects.
QJsonObject fieldsOf(const IndiItemInfo &item)
{
    QJsonArray params;
    for (const IndiParamInfo &p : item.param) {
        params.append(QJsonObject{{"name", text(p.name)},
                                  {"value", p.value},
                                  {"minvalue", p.minvalue},
                                  {"maxvalue", p.maxvalue},
                                  {"des", text(p.des)}});
    }
    QJsonArray results;
    for (const IndiResultInfo &r : item.result) {
        results.append(QJsonObject{{"screenname", text(r.screenname)},
                                   {"dsc", text(r.dsc)},
                                   {"bShowName", r.bShowName},
                                   {"isVisible", r.isVisible},
                                   {"drawType", r.drawType},
                                   {"colors", coloursOf(r.colors)},
                                   {"linewidth", r.linewidth},
                                   {"icon", text(r.icon)}});
    }
    return QJsonObject{{"id", item.id},
                       {"name", text(item.name)},
                       {"frontIcon", text(item.frontIcon)},
                       {"script", text(item.script)},
                       {"screenname", text(item.screenname)},
                       {"strHelpUrl", text(item.strHelpUrl)},
                       {"bLocalCalc", item.bLocalCalc},
                       {"showInBar", item.showInBar},
                       {"drawPan", item.drawPan},
                       {"bCalcMaxMinValue", item.bCalcMaxMinValue},
                       {"param", params},
                       {"result", results}};
}

// Keeps the list order, so an index in a failure path, such as list[2], is the position in the
// configuration's list.
QJsonArray fieldsOf(const std::vector<IndiItemInfo> &items)
{
    QJsonArray out;
    for (const IndiItemInfo &item : items)
        out.append(fieldsOf(item));
    return out;
}

// Objects in expected name a subset of the keys; arrays must match in length.
bool matches(const QJsonValue &actual, const QJsonValue &expected, const QString &path, QString *why)
{
    // The expected value picks the kind of comparison: objects and arrays recurse, the rest is
    // compared as a plain value. The first difference ends the walk and leaves its path in *why,
    // for instance "list[0].param[1].value".
    if (expected.isObject()) {
        const QJsonObject want = expected.toObject();
        // toObject() gives an empty object for any other type, so the type is checked before a key
        // is looked up; otherwise the report would blame a missing key.
        const QJsonObject have = actual.toObject();
        if (!actual.isObject()) {
            *why = path + QStringLiteral(": not an object");
            return false;
        }
        for (auto it = want.constBegin(); it != want.constEnd(); ++it) {
            if (!have.contains(it.key())) {
                *why = path + QLatin1Char('.') + it.key() + QStringLiteral(": missing");
                return false;
            }
            if (!matches(have.value(it.key()), it.value(), path + QLatin1Char('.') + it.key(), why))
                return false;
        }
        return true;
    }
    if (expected.isArray()) {
        const QJsonArray want = expected.toArray();
        const QJsonArray have = actual.toArray();
        // Both sizes must agree before elements are paired by index. An expected [] therefore
        // demands an empty array, unlike an expected {}, which accepts any object.
        if (!actual.isArray() || have.size() != want.size()) {
            *why = path + QStringLiteral(": %1 elements, expected %2").arg(have.size()).arg(want.size());
            return false;
        }
        for (int i = 0; i < want.size(); ++i) {
            if (!matches(have.at(i), want.at(i), path + QStringLiteral("[%1]").arg(i), why))
                return false;
        }
        return true;
    }
    // A QJsonDocument holds only an array or an object, so single values are wrapped in a
    // one-element array to be printed: 0 against 3 reads "[0] != [3]".
    if (actual != expected) {
        *why = path + QStringLiteral(": ") + QString::fromUtf8(QJsonDocument(QJsonArray{actual}).toJson(QJsonDocument::Compact))
            + QStringLiteral(" != ") + QString::fromUtf8(QJsonDocument(QJsonArray{expected}).toJson(QJsonDocument::Compact));
        return false;
    }
    return true;
}

QJsonArray parseArray(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    // Aborts at once, since a mistyped expectation would otherwise become an empty array and be
    // taken for "no definitions".
    if (error.error != QJsonParseError::NoError)
        qFatal("bad expectation in the test table: %s", qPrintable(error.errorString()));
    return doc.array();
}

// Short form for tests that care about identity and order alone: id 5 and name VOL give "5:VOL".
QStringList namesOf(const std::vector<IndiItemInfo> &items)
{
    QStringList out;
    for (const IndiItemInfo &item : items)
        out.append(QStringLiteral("%1:%2").arg(item.id).arg(text(item.name)));
    return out;
}

// Works on maps whose entries have a second member and lists them in the map's own order. The id
// printed is the one inside the definition, not the key, so an entry whose id no longer equals its
// key shows up.
template <typename Map>
QStringList namesOfMap(const Map &map)
{
    QStringList out;
    for (const auto &entry : map)
        out.append(QStringLiteral("%1:%2").arg(entry.second.id).arg(text(entry.second.name)));
    return out;
}

// Wraps comma-separated elements in the top-level object that the configuration reads; an empty
// argument gives an empty Indi array.
QByteArray indiDocument(const QByteArray &elements)
{
    return "{\"Indi\": [" + elements + "]}";
}

} // namespace

// A macro rather than a function because QVERIFY2 returns from the function it stands in: here
// that ends the test itself and reports the test's own line. The do-while makes it one statement.
#define COMPARE_FIELDS(actual, expected)                                                                               \
    do {                                                                                                               \
        QString why;                                                                                                   \
        QVERIFY2(matches(actual, expected, QStringLiteral("list"), &why), qPrintable(why));                           \
    } while (false)

// QtTest calls initTestCase() once, then init() before each test function and each of its data
// rows, and cleanupTestCase() at the end. Tests may therefore leave files, a changed user or a
// changed application folder behind.
class tst_IndiInfo : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void readingFields_data();
    void readingFields();
    void userCopyReplacesWholeDefinitionsById();
    void userCopyWithoutDefinitions_data();
    void userCopyWithoutDefinitions();
    void damagedUserCopyIsKeptAside_data();
    void damagedUserCopyIsKeptAside();
    void damagedUserCopyOpensNoWindowOfItsOwn();
    void applicationCopyDecidesWhatExists_data();
    void applicationCopyDecidesWhatExists();
    void duplicateIdsAndNames();
    void writtenUserCopy();
    void saveThenLoadGivesSameDefinitions();
    void setIndiInfoMatchesViewsByNameAndCopyById();
    void reloadRebuildsListsAndKeepsDefaults();
    void beforeFirstLoad();
    void noCurrentUser();
    void failedSaveKeepsMemory();
    void readIsTimed();
    void shippedDefinitionsLoad();

private:
    void writeApp(const QByteArray &bytes);
    void writeUser(const QByteArray &bytes);
    QByteArray userFileBytes() const;
    QString userFile() const;

    // Two separate roots: the first plays the program's folder, with the definitions in
    // cfg/indiinfo.json, the second holds the per-user folders. Both vanish with the test object.
    QTemporaryDir m_appDir;
    QTemporaryDir m_baseDir;
    QtMessageHandler m_previousHandler = nullptr;
};

void tst_IndiInfo::initTestCase()
{
    // A failure in initTestCase() keeps the tests from running, so none of them writes to a folder
    // that was never created.
    QVERIFY(m_appDir.isValid());
    QVERIFY(m_baseDir.isValid());
    VornUserDataMgr::getInstance()->setBaseDir(m_baseDir.path());
    m_previousHandler = qInstallMessageHandler(captureMessage);
}

void tst_IndiInfo::cleanupTestCase()
{
    // Puts back the handler found at the start, so messages logged after the last test reach it
    // again.
    qInstallMessageHandler(m_previousHandler);
}

void tst_IndiInfo::init()
{
    // Set again each time because shippedDefinitionsLoad() points the configuration at the source
    // tree.
    Vorncfg::getInstance()->setApplicationDirForTest(m_appDir.path());
    // Forgets what earlier tests loaded, the defaults included: beforeFirstLoad() expects no
    // default for MA although other tests load one.
    Vorncfg::getInstance()->resetForTest();
    // removeRecursively() also returns true for a folder that does not exist, so this holds before
    // the first writeApp() as well.
    QVERIFY(QDir(m_appDir.filePath(QStringLiteral("cfg"))).removeRecursively());
    QVERIFY(QDir(m_baseDir.path()).removeRecursively());
    // The base folder itself was just removed and has to be back before the user is selected below
    // it. writeUser() creates no folders and counts on the user's folder being there.
    QVERIFY(QDir().mkpath(m_baseDir.path()));
    VornUserDataMgr::getInstance()->setCurrentUserId(QString::fromLatin1(kUserId));
}

QString tst_IndiInfo::userFile() const
{
    // Asked for anew on each call, because the folder follows the current user id.
    return VornUserDataMgr::getInstance()->getCurrUserDir() + QStringLiteral("/indiinfo.json");
}

// A failed check here returns from this helper only: the test is marked as failed, but its body
// goes on. The file is closed, and so flushed, when the helper returns, which is why a load may
// follow directly.
void tst_IndiInfo::writeApp(const QByteArray &bytes)
{
    QVERIFY(QDir().mkpath(m_appDir.filePath(QStringLiteral("cfg"))));
    QFile file(m_appDir.filePath(QStringLiteral("cfg/indiinfo.json")));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}

void tst_IndiInfo::writeUser(const QByteArray &bytes)
{
    QFile file(userFile());
    // Truncate drops what an earlier write or save left, so a shorter document has no old tail.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}

QByteArray tst_IndiInfo::userFileBytes() const
{
    QFile file(userFile());
    // QVERIFY cannot be used in a function that returns a value. The marker makes an absent file
    // differ from an empty one and readable in a failure.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return file.readAll();
}

void tst_IndiInfo::readingFields_data()
{
    QTest::addColumn<QByteArray>("elements");
    QTest::addColumn<QByteArray>("expected");

    // An element needs nothing but a name. The id then comes from its position, here 0, and of the
    // three flags only bLocalCalc starts as false.
    QTest::newRow("defaults") << QByteArray(R"({"name": "a"})")
                              << QByteArray(R"([{"id": 0, "name": "a", "frontIcon": "", "script": "",
                                   "screenname": "", "strHelpUrl": "", "bLocalCalc": false, "showInBar": true,
                                   "drawPan": 0, "bCalcMaxMinValue": true, "param": [], "result": []}])");
    QTest::newRow("every key") << QByteArray(R"({"name": "成交量", "id": 12, "frontIcon": "f.png",
                                    "script": "VOL:VOL;", "screenname": "量", "strHelpUrl": "https://h/x",
                                    "bLocalCalc": true, "showInBar": false, "bCalcMaxMinValue": false, "drawPan": 2})")
                               << QByteArray(R"([{"id": 12, "name": "成交量", "frontIcon": "f.png",
                                    "script": "VOL:VOL;", "screenname": "量", "strHelpUrl": "https://h/x",
                                    "bLocalCalc": true, "showInBar": false, "bCalcMaxMinValue": false, "drawPan": 2}])");
    // Elements without a text name are dropped but still counted: "e" sits at index 4 behind three
    // dropped ones and gets id 4. An id that is present but no whole number becomes 0, not the
    // position: "g" at index 6 with 2.5 gets 0. Equal ids, as for "e" and "f", and negative ones
    // stay.
    QTest::newRow("positions count skipped elements")
        << QByteArray(R"({"name": "a", "id": "3"}, {"screenname": "no name"}, 5, {"name": 7}, {"name": "e"},
                         {"name": "f", "id": 4}, {"name": "g", "id": 2.5}, {"name": "h", "id": -9})")
        << QByteArray(R"([{"id": 0, "name": "a"}, {"id": 4, "name": "e"}, {"id": 4, "name": "f"},
                          {"id": 0, "name": "g"}, {"id": -9, "name": "h"}])");
    // A value of the wrong type is not converted: the text "false" leaves showInBar true, and the
    // number 1 leaves bLocalCalc false.
    QTest::newRow("keys of another type")
        << QByteArray(R"({"name": "a", "showInBar": "false", "bCalcMaxMinValue": 0, "bLocalCalc": 1,
                         "script": 5, "screenname": null, "frontIcon": [], "drawPan": "2"})")
        << QByteArray(R"([{"showInBar": true, "bCalcMaxMinValue": true, "bLocalCalc": false, "script": "",
                          "screenname": "", "frontIcon": "", "drawPan": 0}])");
    // A fraction is not rounded or cut: 1.5 gives 0, while 3 is kept although nothing else refers
    // to it.
    QTest::newRow("drawPan of any type") << QByteArray(R"({"name": "a", "drawPan": 1.5}, {"name": "b", "drawPan": 3})")
                                         << QByteArray(R"([{"drawPan": 0}, {"drawPan": 3}])");
    // Three entries without a text name disappear and leave no gap. A number too large for an int,
    // 1e12, becomes 0 rather than the largest int, as does the text "7".
    QTest::newRow("parameters")
        << QByteArray(R"({"name": "a", "param": [
               {"name": "N", "value": 9, "minvalue": 1, "maxvalue": 100, "des": "周期"},
               3, {"value": 1}, {"name": 4},
               {"name": "M", "value": "7", "maxvalue": 1e12, "des": 4}]})")
        << QByteArray(R"([{"param": [
               {"name": "N", "value": 9, "minvalue": 1, "maxvalue": 100, "des": "周期"},
               {"name": "M", "value": 0, "minvalue": 0, "maxvalue": 0, "des": ""}]}])");
    QTest::newRow("parameters not an array") << QByteArray(R"({"name": "a", "param": {"name": "N"}})")
                                             << QByteArray(R"([{"param": []}])");
    // For linewidth and isVisible a key of the wrong type differs from an absent one: "4" and null
    // give 0 here, while the next row shows 1 for both when the keys are left out. bShowName falls
    // back to true either way.
    QTest::newRow("result lines")
        << QByteArray(R"({"name": "a", "result": [
               {"screenname": "L", "isVisible": 0, "linewidth": 3, "dsc": "说明", "drawType": 2, "icon": "i",
                "bShowName": false},
               "x", {"dsc": "no screenname"},
               {"screenname": "M", "linewidth": "4", "bShowName": "no", "isVisible": null, "icon": 1}]})")
        << QByteArray(R"([{"result": [
               {"screenname": "L", "isVisible": 0, "linewidth": 3, "dsc": "说明", "drawType": 2, "icon": "i",
                "bShowName": false, "colors": {}},
               {"screenname": "M", "isVisible": 0, "linewidth": 0, "dsc": "", "drawType": 0, "icon": "",
                "bShowName": true, "colors": {}}]}])");
    QTest::newRow("line without width")
        << QByteArray(R"({"name": "a", "result": [{"screenname": "L"}]})")
        << QByteArray(R"([{"result": [{"linewidth": 1, "isVisible": 1, "bShowName": true, "drawType": 0}]}])");
    // The group takes over completely. Its colours start at index 0, and #ff0000 does not remain
    // as an extra entry.
    QTest::newRow("group replaces color")
        << QByteArray(R"({"name": "a", "result": [{"screenname": "L", "color": "#ff0000",
               "colorGroup": [{"color": "#00ff00"}, {"color": "#0000ff"}]}]})")
        << QByteArray(R"([{"result": [{"colors": {"0": "#ff00ff00", "1": "#ff0000ff"}}]}])");
    QTest::newRow("color alone") << QByteArray(R"({"name": "a", "result": [{"screenname": "L", "color": "red"}]})")
                                 << QByteArray(R"([{"result": [{"colors": {"0": "#ffff0000"}}]}])");
    // Eight digits put the opacity first, so #80112233 has alpha 80; the shorter forms and colour
    // names come out opaque, with alpha ff.
    QTest::newRow("colour text forms")
        << QByteArray(R"({"name": "a", "result": [{"screenname": "L", "colorGroup": [
               {"color": "#f00"}, {"color": "#80112233"}, {"color": "#ABCDEF"}, {"color": "white"}]}]})")
        << QByteArray(R"([{"result": [{"colors": {"0": "#ffff0000", "1": "#80112233", "2": "#ffabcdef",
                                                   "3": "#ffffffff"}}]}])");
    // AlphaF 0 counts as not given, so the 80 in the text stays. The text "0.5" is no number and
    // counts as not given too, which leaves ff.
    QTest::newRow("alpha zero keeps the text's opacity")
        << QByteArray(R"({"name": "a", "result": [{"screenname": "L", "colorGroup": [
               {"color": "#80ff0000", "AlphaF": 0}, {"color": "#00ff00", "AlphaF": "0.5"}]}]})")
        << QByteArray(R"([{"result": [{"colors": {"0": "#80ff0000", "1": "#ff00ff00"}}]}])");
    // Any other number overrides the text: 0.5 gives 80, since half of 255 rounds to 128. Values
    // outside 0 to 1 end at the nearest limit, 7 as ff and -1 as 00.
    QTest::newRow("alpha half and out of range")
        << QByteArray(R"({"name": "a", "result": [{"screenname": "L", "colorGroup": [
               {"color": "#ff0000", "AlphaF": 0.5}, {"color": "#00ff00", "AlphaF": 7}, {"color": "#0000ff", "AlphaF": -1}]}]})")
        << QByteArray(R"([{"result": [{"colors": {"0": "#80ff0000", "1": "#ff00ff00", "2": "#000000ff"}}]}])");
    // The index belongs to the position in the group, so unusable entries hold their place with an
    // invalid colour and blue is still found at 4. An AlphaF without a colour text does not make a
    // valid colour.
    QTest::newRow("invalid colours keep their index")
        << QByteArray(R"({"name": "a", "result": [{"screenname": "L", "colorGroup": [
               {"color": "nonsense"}, 7, {"AlphaF": 0.5}, {"color": "#12345"}, {"color": "#0000ff"}]}]})")
        << QByteArray(R"([{"result": [{"colors": {"0": "invalid", "1": "invalid", "2": "invalid", "3": "invalid",
                                                   "4": "#ff0000ff"}}]}])");
    // Only an array replaces the single colour; an object under colorGroup is ignored and #010203
    // stays at index 0.
    QTest::newRow("group of another type keeps color")
        << QByteArray(R"({"name": "a", "result": [{"screenname": "L", "color": "#010203",
               "colorGroup": {"color": "#ffffff"}}]})")
        << QByteArray(R"([{"result": [{"colors": {"0": "#ff010203"}}]}])");
}

void tst_IndiInfo::readingFields()
{
    QFETCH(QByteArray, elements);
    QFETCH(QByteArray, expected);

    // With no user copy on disk, the list shows what was read from the application copy alone.
    writeApp(indiDocument(elements));
    Vorncfg::getInstance()->loadUserCfg();
    COMPARE_FIELDS(fieldsOf(Vorncfg::getInstance()->getIndiList()), parseArray(expected));
}

void tst_IndiInfo::userCopyReplacesWholeDefinitionsById()
{
    writeApp(indiDocument(R"({"name": "MA", "screenname": "均线", "param": [{"name": "N", "value": 5}]},
                              {"name": "VOL", "screenname": "量", "script": "app script", "drawPan": 1},
                              {"name": "MACD"})"));
    // Matching is by id: VOL2 carries id 1, which is VOL's position in the application copy, and
    // takes its place. KDJ has id 7, which the application does not define, so it is dropped.
    writeUser(indiDocument(R"({"name": "VOL2", "id": 1, "param": [{"name": "M", "value": 3}]},
                               {"name": "KDJ", "id": 7})"));
    Vorncfg *cfg = Vorncfg::getInstance();
    cfg->loadUserCfg();

    // VOL2 names no script or drawPan, and the expected "" and 0 show that nothing of VOL shines
    // through: a definition is replaced whole, not merged key by key.
    COMPARE_FIELDS(fieldsOf(cfg->getIndiList()), parseArray(R"([
        {"id": 0, "name": "MA", "screenname": "均线"},
        {"id": 1, "name": "VOL2", "screenname": "", "script": "", "drawPan": 0,
         "param": [{"name": "M", "value": 3}]},
        {"id": 2, "name": "MACD"}])"));
    QCOMPARE(namesOfMap(cfg->getIndiIndexMap()), QStringList({"0:MA", "1:VOL2", "2:MACD"}));
    // Same definitions, but ordered by name: "MA" sorts before "MACD", and both before "VOL2", so
    // id 2 comes ahead of id 1.
    QCOMPARE(namesOfMap(cfg->getIndiMap()), QStringList({"0:MA", "2:MACD", "1:VOL2"}));
    QCOMPARE(cfg->getIndiMap().count("KDJ"), size_t(0));
    QCOMPARE(cfg->getIndiMap().count("VOL"), size_t(0));

    // Defaults come from the application copy alone.
    QCOMPARE(text(cfg->getDefaultIndiInfo(QStringLiteral("VOL")).script), QStringLiteral("app script"));
    QCOMPARE(cfg->getDefaultIndiInfo(QStringLiteral("VOL")).id, 1);
    // An unknown name answers with a fresh definition carrying kNoId, so callers can tell it from
    // a real one, whose id may well be 0.
    QCOMPARE(cfg->getDefaultIndiInfo(QStringLiteral("VOL2")).id, IndiItemInfo::kNoId);
    QCOMPARE(cfg->getDefaultIndiInfo(QStringLiteral("KDJ")).name, std::string());
}

void tst_IndiInfo::userCopyWithoutDefinitions_data()
{
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QByteArray>("user");

    QTest::newRow("missing") << false << QByteArray();
    QTest::newRow("empty file") << true << QByteArray();
    QTest::newRow("empty object") << true << QByteArray("{}");
    QTest::newRow("empty array") << true << QByteArray(R"({"Indi": []})");
    // The object looks like a definition of MA but is not in an array, so it must not be taken as
    // one.
    QTest::newRow("Indi an object") << true << QByteArray(R"({"Indi": {"name": "MA", "id": 0}})");
    QTest::newRow("only unnamed") << true << QByteArray(R"({"Indi": [{"id": 0, "screenname": "x"}, 1, null]})");
    QTest::newRow("top-level array") << true << QByteArray(R"([{"Indi": [{"name": "X", "id": 0}]}])");
    // The one element is complete and only the closing brackets are absent. Had it been used, id 0
    // would read "0:X".
    QTest::newRow("truncated") << true << QByteArray(R"({"Indi": [{"name": "X", "id": 0})");
    // The length is given because the data starts with a zero byte, where a plain C string would
    // end.
    QTest::newRow("binary") << true << QByteArray("\x00\xff\xfe{\"Indi\"", 10);
    // Five thousand arrays inside each other hold no named definition, and reading them must
    // neither crash nor change the result.
    QTest::newRow("deep nesting") << true << (QByteArray(R"({"Indi": )") + QByteArray(5000, '[') + QByteArray(5000, ']') + "}");
}

void tst_IndiInfo::userCopyWithoutDefinitions()
{
    QFETCH(bool, exists);
    QFETCH(QByteArray, user);

    writeApp(indiDocument(R"({"name": "MA"}, {"name": "VOL", "id": 5})"));
    if (exists)
        writeUser(user);
    Vorncfg::getInstance()->loadUserCfg();
    // Each row ends in the same list, the application's own: no user content here may rename,
    // remove or add a definition.
    QCOMPARE(namesOf(Vorncfg::getInstance()->getIndiList()), QStringList({"0:MA", "5:VOL"}));
}

void tst_IndiInfo::damagedUserCopyIsKeptAside_data()
{
    // Rows carry only a word, because a folder or a file without read permission cannot be
    // expressed as bytes; the test builds each case itself.
    QTest::addColumn<QString>("kind");
    QTest::newRow("random bytes") << "bytes";
    QTest::newRow("not an object") << "array";
    QTest::newRow("a folder") << "folder";
    QTest::newRow("unreadable") << "unreadable";
}

// The user's own settings file that cannot be read is kept aside as it was
// and said once; the defaults are used, and the next save writes a valid
// file in its place.
void tst_IndiInfo::damagedUserCopyIsKeptAside()
{
    QFETCH(QString, kind);
    // Permission bits do not stop the superuser, so the file would be read normally and nothing
    // would be kept aside.
    if (kind == QLatin1String("unreadable") && ::geteuid() == 0)
        QSKIP("the superuser reads every file");
    writeApp(indiDocument(R"({"name": "MA"}, {"name": "VOL", "id": 5})"));
    QByteArray bytes;
    if (kind == QLatin1String("folder")) {
        // Creates a folder under the very name of the settings file. The file inside shows later
        // whether the folder was moved with its contents.
        QVERIFY(QDir().mkpath(userFile()));
        QFile inner(userFile() + QStringLiteral("/inner"));
        QVERIFY(inner.open(QIODevice::WriteOnly));
        QCOMPARE(inner.write("kept"), qint64(4));
    } else {
        if (kind == QLatin1String("array")) {
            bytes = R"([{"Indi": [{"name": "MA", "id": 0}]}])";
        } else {
            // The length 10 takes the text up to the colon.
            bytes = QByteArray("\x89\xff{\"Indi\": [", 10);
            // A fixed formula gives the same bytes on each run: 7, 138, then 269 % 256 = 13. As
            // 131 is odd, the first 256 steps cover each byte value once, zero included.
            for (int i = 0; i < 400; ++i)
                bytes.append(char((i * 131 + 7) % 256));
        }
        writeUser(bytes);
        // Permissions go last, since writeUser() could not open the file without them.
        if (kind == QLatin1String("unreadable"))
            QCOMPARE(::chmod(QFile::encodeName(userFile()).constData(), 0), 0);
    }
    QStringList notices;
    Vorncfg::setNoticeHandler([&notices](const QString &, const QString &text) { notices << text; });
    // The handler refers to the local list, so it has to be taken out on each way out of the test,
    // a failed check included. Declared after the list, the guard runs before the list is
    // destroyed.
    const auto restore = qScopeGuard([] { Vorncfg::setNoticeHandler(nullptr); });

    Vorncfg::getInstance()->loadUserCfg();
    QCOMPARE(namesOf(Vorncfg::getInstance()->getIndiList()), QStringList({"0:MA", "5:VOL"}));
    const QDir folder = QFileInfo(userFile()).dir();
    // The filter takes folders as well as files, because in the folder case the kept item is
    // itself a folder.
    const QStringList aside = folder.entryList({QStringLiteral("indiinfo.json.damaged-*")},
                                               QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    QCOMPARE(aside.size(), 1);
    // The name ends in eight digits, a dash and six digits, with nothing after them.
    QVERIFY2(QRegularExpression(QStringLiteral("^indiinfo\\.json\\.damaged-\\d{8}-\\d{6}$")).match(aside.first()).hasMatch(),
             qPrintable(aside.first()));
    const QString kept = folder.filePath(aside.first());
    // The damaged item must be moved, not copied: its old name has to be free for the next save.
    QVERIFY(!QFileInfo::exists(userFile()));
    if (kind == QLatin1String("folder")) {
        QFile inner(kept + QStringLiteral("/inner"));
        QVERIFY(inner.open(QIODevice::ReadOnly));
        QCOMPARE(inner.readAll(), QByteArray("kept"));
    } else {
        // A moved file keeps its permissions, so reading has to be allowed again before the bytes
        // can be compared.
        if (kind == QLatin1String("unreadable"))
            QCOMPARE(::chmod(QFile::encodeName(kept).constData(), 0600), 0);
        QFile file(kept);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), bytes);
    }
    // Comparing the whole list checks both the text, with the full path of the kept file, and that
    // it was said exactly once.
    QCOMPARE(notices, QStringList{QStringLiteral("个人设置文件已损坏，已恢复默认设置，原文件保存为 ") + kept});

    QVERIFY(Vorncfg::getInstance()->saveUserCfg());
    const QJsonDocument written = QJsonDocument::fromJson(userFileBytes());
    QVERIFY(written.isObject());
    // The save writes the two definitions now in memory, although no readable user copy was ever
    // loaded.
    QCOMPARE(written.object().value(QStringLiteral("Indi")).toArray().size(), 2);
    // Read again, the new file says nothing.
    Vorncfg::getInstance()->loadUserCfg();
    QCOMPARE(notices.size(), 1);
    QCOMPARE(namesOf(Vorncfg::getInstance()->getIndiList()), QStringList({"0:MA", "5:VOL"}));
}

// The configuration only tells whoever set the handler (the program shows a
// box); without one it opens no window itself, and the file is kept aside
// all the same.
void tst_IndiInfo::damagedUserCopyOpensNoWindowOfItsOwn()
{
    writeApp(indiDocument(R"({"name": "MA"})"));
    writeUser(QByteArray("\x89\xff{\"Indi\": [", 10));
    Vorncfg::setNoticeHandler(nullptr);
    Vorncfg::getInstance()->loadUserCfg();
    // Gives a window that was only queued the chance to appear before the count.
    QCoreApplication::processEvents();
    QCOMPARE(QApplication::topLevelWidgets().size(), 0);
    QVERIFY(!QFileInfo::exists(userFile()));
    QCOMPARE(QFileInfo(userFile()).dir().entryList({QStringLiteral("indiinfo.json.damaged-*")}, QDir::Files).size(), 1);
}

void tst_IndiInfo::applicationCopyDecidesWhatExists_data()
{
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QByteArray>("app");

    QTest::newRow("missing") << false << QByteArray();
    QTest::newRow("not json") << true << QByteArray("Indi: MA");
    // Keys are matched by exact case, so "indi" counts as no definitions at all.
    QTest::newRow("no Indi") << true << QByteArray(R"({"indi": [{"name": "MA"}]})");
    QTest::newRow("empty Indi") << true << QByteArray(R"({"Indi": []})");
}

// Nothing to merge into: the views stay empty, and the save that follows
// keeps the user's own file rather than emptying it.
void tst_IndiInfo::applicationCopyDecidesWhatExists()
{
    QFETCH(bool, exists);
    QFETCH(QByteArray, app);

    if (exists)
        writeApp(app);
    // One line of text, while a save writes several, as writtenUserCopy() checks. Comparing bytes
    // therefore notices a rewrite even with equal content.
    const QByteArray user = indiDocument(R"({"name": "MA", "id": 0}, {"name": "KDJ", "id": 1})");
    writeUser(user);
    Vorncfg *cfg = Vorncfg::getInstance();
    cfg->loadUserCfg();
    QVERIFY(cfg->getIndiList().empty());
    QVERIFY(cfg->getIndiMap().empty());
    QVERIFY(cfg->getIndiIndexMap().empty());

    cfg->saveUserCfg();
    QCOMPARE(userFileBytes(), user);
}

void tst_IndiInfo::duplicateIdsAndNames()
{
    writeApp(indiDocument(R"({"name": "A", "id": 1}, {"name": "B", "id": 2}, {"name": "A", "id": 3},
                              {"name": "C", "id": 2})"));
    writeUser(indiDocument(R"({"name": "first", "id": 2}, {"name": "second", "id": 2})"));
    Vorncfg *cfg = Vorncfg::getInstance();
    cfg->loadUserCfg();

    // The first user definition of an id wins, so "second" is never used, and it replaces each
    // application element with that id: B and C both become "2:first". Duplicates stay in the
    // list.
    QCOMPARE(namesOf(cfg->getIndiList()), QStringList({"1:A", "2:first", "3:A", "2:first"}));
    // The map by name can hold one A, and the later one, with id 3, wins; the map by id keeps both
    // A's apart.
    QCOMPARE(cfg->getIndiMap().at("A").id, 3);
    QCOMPARE(namesOfMap(cfg->getIndiIndexMap()), QStringList({"1:A", "2:first", "3:A"}));
    // A later application definition of a name is its default.
    QCOMPARE(cfg->getDefaultIndiInfo(QStringLiteral("A")).id, 3);
}

// The user copy is checked by Debian's python3 json module, against a form
// written out by hand.
void tst_IndiInfo::writtenUserCopy()
{
    // A keeps nearly everything at its defaults, while B sets each key, so the saved form shows
    // both what is filled in and what is left out.
    writeApp(indiDocument(R"(
        {"name": "A", "screenname": "甲", "result": [{"screenname": "L0"}]},
        {"name": "B", "id": 7, "strHelpUrl": "https://h/b", "bLocalCalc": true, "drawPan": 2, "showInBar": false,
         "frontIcon": "f", "script": "s", "bCalcMaxMinValue": false,
         "param": [{"name": "N", "value": 9, "minvalue": 1, "maxvalue": 99, "des": "周期"}, {"name": "M"}],
         "result": [
            {"screenname": "L1", "color": "#FF0000"},
            {"screenname": "L2", "color": "#123456", "linewidth": 2, "dsc": "d", "drawType": 3, "icon": "i",
             "bShowName": false, "isVisible": 0,
             "colorGroup": [{"color": "#80ff0000", "AlphaF": 0}, {"color": "#00ff00", "AlphaF": 0.5},
                            {"color": "bogus"}]}]})"));
    Vorncfg *cfg = Vorncfg::getInstance();
    cfg->loadUserCfg();
    cfg->saveUserCfg();

    QString error;
    const QByteArray written = JsonCanon::ofFile(userFile(), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // A has no param, color or colorGroup, because empty ones are not written. A single colour is
    // written as a group of one too. For L2, color repeats the first group colour instead of
    // #123456. Opacity moves from the text into AlphaF: 80 is 128 of 255, or 0.50196. The unusable
    // "bogus" is written as opaque black.
    const QByteArray expected = JsonCanon::ofBytes(R"({"Indi": [
        {"id": 0, "name": "A", "script": "", "screenname": "甲", "strHelpUrl": "", "bLocalCalc": false,
         "frontIcon": "", "drawPan": 0, "bCalcMaxMinValue": true, "showInBar": true,
         "result": [{"screenname": "L0", "dsc": "", "bShowName": true, "isVisible": 1, "drawType": 0,
                     "linewidth": 1, "icon": ""}]},
        {"id": 7, "name": "B", "script": "s", "screenname": "", "strHelpUrl": "https://h/b", "bLocalCalc": true,
         "frontIcon": "f", "drawPan": 2, "bCalcMaxMinValue": false, "showInBar": false,
         "param": [{"name": "N", "value": 9, "minvalue": 1, "maxvalue": 99, "des": "周期"},
                   {"name": "M", "value": 0, "minvalue": 0, "maxvalue": 0, "des": ""}],
         "result": [
            {"screenname": "L1", "dsc": "", "bShowName": true, "isVisible": 1, "drawType": 0, "linewidth": 1,
             "icon": "", "color": "#ff0000", "colorGroup": [{"color": "#ff0000", "AlphaF": 1}]},
            {"screenname": "L2", "dsc": "d", "bShowName": false, "isVisible": 0, "drawType": 3, "linewidth": 2,
             "icon": "i", "color": "#ff0000",
             "colorGroup": [{"color": "#ff0000", "AlphaF": 0.50196}, {"color": "#00ff00", "AlphaF": 0.5},
                            {"color": "#000000", "AlphaF": 1}]}]}]})");
    // Keeps two empty results from passing as equal.
    QVERIFY(!expected.isEmpty());
    QCOMPARE(written, expected);
    QVERIFY(userFileBytes().contains('\n'));
}

void tst_IndiInfo::saveThenLoadGivesSameDefinitions()
{
    writeApp(indiDocument(R"(
        {"name": "A", "strHelpUrl": "https://h/a", "param": [{"name": "N", "value": -3, "des": "参数"}],
         "result": [{"screenname": "L", "color": "#102030",
                     "colorGroup": [{"color": "#80ff0000"}, {"color": "#00ff00", "AlphaF": 0.25},
                                    {"color": "#0000ff", "AlphaF": 0.333}]}]},
        {"name": "B", "id": 9, "bLocalCalc": true, "drawPan": -1, "result": [{"screenname": "M", "isVisible": 0}]})"));
    Vorncfg *cfg = Vorncfg::getInstance();
    cfg->loadUserCfg();
    const QJsonArray first = fieldsOf(cfg->getIndiList());
    cfg->saveUserCfg();
    const QByteArray saved = userFileBytes();

    // Clears the memory, so the second load can only build on the files, with the saved user copy
    // replacing both application definitions by id.
    cfg->resetForTest();
    cfg->loadUserCfg();
    QCOMPARE(fieldsOf(cfg->getIndiList()), first);
    // 0.333 * 255 is 84.915, so alpha is 85. It has to survive being written as a fraction and
    // read back.
    QCOMPARE(cfg->getIndiList().at(0).result.at(0).colors.value(2).alpha(), qRound(0.333 * 255));
    cfg->saveUserCfg();
    // A second save without changes gives the same bytes, so repeated load and save cycles do not
    // let values drift.
    QCOMPARE(userFileBytes(), saved);
}

void tst_IndiInfo::setIndiInfoMatchesViewsByNameAndCopyById()
{
    // Two definitions share the name A, which shows whether a change by name reaches one of them
    // or both.
    writeApp(indiDocument(R"({"name": "A", "id": 1}, {"name": "B", "id": 2}, {"name": "A", "id": 3})"));
    Vorncfg *cfg = Vorncfg::getInstance();
    cfg->loadUserCfg();
    cfg->saveUserCfg();
    const QByteArray before = JsonCanon::ofFile(userFile());

    // Known name, new id: the views change by name, the JSON copy (by id) does not.
    IndiItemInfo renumbered;
    renumbered.name = "A";
    renumbered.id = 50;
    renumbered.script = "new";
    cfg->setIndiInfo(renumbered);
    // Only the first A in the list is replaced; the one with id 3 stays.
    QCOMPARE(namesOf(cfg->getIndiList()), QStringList({"50:A", "2:B", "3:A"}));
    QCOMPARE(namesOfMap(cfg->getIndiIndexMap()), QStringList({"50:A", "2:B", "3:A"}));
    // The map by id keeps its old key: the definition that now says 50 is still found under 1.
    QCOMPARE(cfg->getIndiIndexMap().count(50), size_t(0));
    QCOMPARE(cfg->getIndiMap().at("A").id, 50);
    QCOMPARE(cfg->getIndiMap().size(), size_t(2));
    cfg->saveUserCfg();
    // Saving writes the JSON copy, not the list. No element there has id 50, so the file stays as
    // it was although the list has changed.
    QCOMPARE(JsonCanon::ofFile(userFile()), before);

    // Unknown name, existing id: the views stay, the JSON copy's element is replaced.
    IndiItemInfo stranger;
    stranger.name = "Z";
    stranger.id = 2;
    stranger.screenname = "新";
    cfg->setIndiInfo(stranger);
    QCOMPARE(namesOf(cfg->getIndiList()), QStringList({"50:A", "2:B", "3:A"}));
    QCOMPARE(cfg->getIndiMap().count("Z"), size_t(0));
    cfg->saveUserCfg();
    QByteArray after = JsonCanon::ofFile(userFile());
    // The compared form has sorted keys and no spaces, so these four keys stand side by side and
    // can be searched as one text. The empty script shows the element was replaced whole.
    QVERIFY(after.contains(R"("id":2,"name":"Z","screenname":"新","script":"")"));
    QVERIFY(!after.contains(R"("name":"B")"));

    // Neither known: nothing changes.
    IndiItemInfo nobody;
    nobody.name = "Q";
    nobody.id = 77;
    cfg->setIndiInfo(nobody);
    cfg->saveUserCfg();
    QCOMPARE(JsonCanon::ofFile(userFile()), after);
    QCOMPARE(namesOf(cfg->getIndiList()), QStringList({"50:A", "2:B", "3:A"}));

    // Nothing reached the disk before the save, and the defaults are untouched.
    QCOMPARE(cfg->getDefaultIndiInfo(QStringLiteral("A")).id, 3);
    QCOMPARE(cfg->getDefaultIndiInfo(QStringLiteral("A")).script, std::string());
}

void tst_IndiInfo::reloadRebuildsListsAndKeepsDefaults()
{
    writeApp(indiDocument(R"({"name": "x", "script": "old"}, {"name": "y"})"));
    Vorncfg *cfg = Vorncfg::getInstance();
    cfg->loadUserCfg();
    // Points into the list, which the next load rebuilds, so it is used only before that.
    const IndiItemInfo *first = &cfg->getIndiList().front();
    QCOMPARE(first->script, std::string("old"));

    writeApp(indiDocument(R"({"name": "x", "script": "new"})"));
    cfg->loadUserCfg();
    QCOMPARE(namesOf(cfg->getIndiList()), QStringList({"0:x"}));
    QCOMPARE(cfg->getIndiMap().size(), size_t(1));
    QCOMPARE(cfg->getIndiIndexMap().size(), size_t(1));
    QCOMPARE(text(cfg->getDefaultIndiInfo(QStringLiteral("x")).script), QStringLiteral("new"));
    // Loading adds or replaces defaults by name but removes none: y is gone from the application
    // copy, yet still answers with id 1, its position at the first load.
    QCOMPARE(cfg->getDefaultIndiInfo(QStringLiteral("y")).id, 1);
}

void tst_IndiInfo::beforeFirstLoad()
{
    Vorncfg *cfg = Vorncfg::getInstance();
    QVERIFY(cfg->getIndiList().empty());
    QVERIFY(cfg->getIndiMap().empty());
    QVERIFY(cfg->getIndiIndexMap().empty());
    const IndiItemInfo fresh = cfg->getDefaultIndiInfo(QStringLiteral("MA"));
    QCOMPARE(fresh.id, IndiItemInfo::kNoId);
    QVERIFY(fresh.showInBar);
    QVERIFY(fresh.bCalcMaxMinValue);
    QVERIFY(fresh.param.empty());

    IndiItemInfo info;
    info.name = "MA";
    info.id = 0;
    // Changing a definition replaces an existing one and never adds, so with nothing loaded the
    // list stays empty.
    cfg->setIndiInfo(info);
    QVERIFY(cfg->getIndiList().empty());

    // A user copy on disk survives a save that has nothing to write.
    const QByteArray user = indiDocument(R"({"name": "MA", "id": 0})");
    writeUser(user);
    cfg->saveUserCfg();
    QCOMPARE(userFileBytes(), user);
}

void tst_IndiInfo::noCurrentUser()
{
    writeApp(indiDocument(R"({"name": "MA"})"));
    // Undoes the choice made in init(); loading then rests on the application copy alone.
    VornUserDataMgr::getInstance()->setCurrentUserId(QString());
    Vorncfg *cfg = Vorncfg::getInstance();
    cfg->loadUserCfg();
    QCOMPARE(namesOf(cfg->getIndiList()), QStringList({"0:MA"}));
    cfg->saveUserCfg();

    // Searches the whole base folder for files, hidden ones too, since a save without a user might
    // write somewhere other than a user's folder. Empty folders do not count.
    QDirIterator files(m_baseDir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    QStringList written;
    while (files.hasNext())
        written.append(files.next());
    QCOMPARE(written, QStringList());
}

void tst_IndiInfo::failedSaveKeepsMemory()
{
    writeApp(indiDocument(R"({"name": "MA"})"));
    Vorncfg *cfg = Vorncfg::getInstance();
    cfg->loadUserCfg();
    // A folder where the file goes, made after the load (one found at the
    // load is kept aside): the save cannot replace it.
    QVERIFY(QDir().mkpath(userFile()));
    cfg->saveUserCfg();
    QVERIFY(QFileInfo(userFile()).isDir());
    QCOMPARE(namesOf(cfg->getIndiList()), QStringList({"0:MA"}));

    QVERIFY(QDir(userFile()).removeRecursively());
    // No load comes between the two saves, so this file can only come from what the failed save
    // left in memory.
    cfg->saveUserCfg();
    QVERIFY(JsonCanon::ofFile(userFile()).contains(R"("name":"MA")"));
}

void tst_IndiInfo::readIsTimed()
{
    {
        // The inner block releases the lock before the load: the handler takes the same lock for
        // each message, and holding it here would block the load for good.
        QMutexLocker lock(&g_messagesLock);
        g_messages.clear();
    }
    writeApp(indiDocument(R"({"name": "MA"})"));
    Vorncfg::getInstance()->loadUserCfg();
    QMutexLocker lock(&g_messagesLock);
    int timed = 0;
    for (const QString &message : qAsConst(g_messages)) {
        if (message.contains(QLatin1String("Vorncfg::readIndiInfoFile(const QString&)")))
            ++timed;
    }
    // One timing message for each copy. The user copy does not exist in this test, but the attempt
    // to read it is timed as well.
    QCOMPARE(timed, 2);
}

void tst_IndiInfo::shippedDefinitionsLoad()
{
    Vorncfg *cfg = Vorncfg::getInstance();
    // Overrides the folder set in init(). The path is joined at compile time from a macro that has
    // to be a string literal.
    cfg->setApplicationDirForTest(QStringLiteral(VORN_SOURCE_DIR "/shell"));
    cfg->loadUserCfg();
    QCOMPARE(namesOf(cfg->getIndiList()), QStringList({"0:MA", "1:VOL", "2:MACD"}));
    for (const IndiItemInfo &item : cfg->getIndiList()) {
        QVERIFY(!item.param.empty());
        QVERIFY(!item.result.empty());
        for (const IndiResultInfo &line : item.result) {
            // The loop below would pass on an empty map, so each line must first have at least one
            // colour.
            QVERIFY(!line.colors.isEmpty());
            for (const QColor &colour : line.colors)
                QVERIFY(colour.isValid());
        }
    }
}

// A QApplication: a window the configuration opened would show among its own.
QTEST_MAIN(tst_IndiInfo)
#include "tst_indiinfo.moc"
