/*
 * Exercises JSON record wrappers whose getters hand out live handles instead of plain values. A
 * handle holds a copy of what it read and writes it back into its parent when it is destroyed, so
 * most tests open an inner scope, change handles there, and compare the parent once the scope has
 * closed. Element handles write into an array handle, which in turn writes into the record, so
 * nested changes travel outwards one level per destruction. Results are compared in canonical text
 * form, which keeps spacing and key order out of the checks.
 */
#include "jsonbinding/indiinforaw.h"
#include "jsoncanon.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Parse errors are dropped here: malformed text, or a top-level value that is not an object, gives
// an empty object. A typo in a test literal therefore shows up as a later mismatch, not as a parse
// failure.
QJsonObject parseObject(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// Expected strings passed alongside this must list keys in sorted order without spaces, with
// uppercase before lowercase, as in "AlphaF" before "color".
QByteArray canonical(const QJsonObject &object)
{
    return JsonCanon::ofBytes(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace

// Qt Test runs the private slots as tests, and calls a slot ending in _data first to supply rows
// to the slot of the same name without that suffix.
class tst_VornJsonObject : public QObject
{
    Q_OBJECT

private slots:
    void scalarConversions_data();
    void scalarConversions();
    void arrayPresence_data();
    void arrayPresence();
    void absentTextIsWrittenBackEmpty();
    void setterReplacesValue();
    void fallbackRecordFillsAbsentKeys();
    void handOverWritesOnce();
    void elementIndexes_data();
    void elementIndexes();
    void elementFromFallbackArray();
    void nestedChangeInPlace();
    void buildFromScratch();
    void toJsonForms();
    void saveToFile();
    void saveToMissingFolderCreatesNothing();
};

// Every kind of key read from a value of each JSON type.
void tst_VornJsonObject::scalarConversions_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QString>("key");
    // QVariant lets one table carry int, text, bool and double results; the type put in each row
    // should match what the getter for its key returns.
    QTest::addColumn<QVariant>("expected");

    QTest::newRow("int whole") << QByteArray(R"({"linewidth": 4})") << "linewidth" << QVariant(4);
    QTest::newRow("int negative") << QByteArray(R"({"linewidth": -7})") << "linewidth" << QVariant(-7);
    // A fraction is refused outright: 4.5 gives 0, not a truncated 4.
    QTest::newRow("int fraction") << QByteArray(R"({"linewidth": 4.5})") << "linewidth" << QVariant(0);
    QTest::newRow("int text") << QByteArray(R"({"linewidth": "4"})") << "linewidth" << QVariant(0);
    QTest::newRow("int bool") << QByteArray(R"({"linewidth": true})") << "linewidth" << QVariant(0);
    QTest::newRow("int null") << QByteArray(R"({"linewidth": null})") << "linewidth" << QVariant(0);
    // 3e10 lies above the int maximum of 2147483647, and the expected result is 0, neither clamped
    // nor wrapped. The next three rows pin both ends of the accepted range.
    QTest::newRow("int too large") << QByteArray(R"({"linewidth": 3e10})") << "linewidth" << QVariant(0);
    QTest::newRow("int huge") << QByteArray(R"({"linewidth": 1e300})") << "linewidth" << QVariant(0);
    QTest::newRow("int max") << QByteArray(R"({"linewidth": 2147483647})") << "linewidth" << QVariant(2147483647);
    // Written as a subtraction because 2147483648 does not fit in an int, so negating that literal
    // would give a wider type and a QVariant of another kind.
    QTest::newRow("int min") << QByteArray(R"({"linewidth": -2147483648})") << "linewidth"
                             << QVariant(-2147483647 - 1);
    QTest::newRow("text") << QByteArray(R"({"dsc": "线"})") << "dsc" << QVariant(QStringLiteral("线"));
    QTest::newRow("text number") << QByteArray(R"({"dsc": 5})") << "dsc" << QVariant(QString());
    QTest::newRow("flag true") << QByteArray(R"({"bShowName": true})") << "bShowName" << QVariant(true);
    QTest::newRow("flag text") << QByteArray(R"({"bShowName": "true"})") << "bShowName" << QVariant(false);
    QTest::newRow("flag number") << QByteArray(R"({"bShowName": 1})") << "bShowName" << QVariant(false);
    QTest::newRow("number") << QByteArray(R"({"AlphaF": 0.25})") << "AlphaF" << QVariant(0.25);
    QTest::newRow("number text") << QByteArray(R"({"AlphaF": "0.25"})") << "AlphaF" << QVariant(0.0);
}

void tst_VornJsonObject::scalarConversions()
{
    QFETCH(QByteArray, record);
    QFETCH(QString, key);
    QFETCH(QVariant, expected);

    const QJsonObject object = QJsonDocument::fromJson(record).object();
    // Both wrappers start from the same object, and the key decides which getter runs. Any key
    // without its own branch falls through to AlphaF, so a row with a new key needs a new branch.
    IndiResultRaw line(object);
    IndiResultColorGroupRaw colour(object);
    QVariant actual;
    if (key == QLatin1String("linewidth"))
        actual = line.linewidth().get();
    else if (key == QLatin1String("dsc"))
        actual = line.dsc().get();
    else if (key == QLatin1String("bShowName"))
        actual = line.bShowName().get();
    else
        actual = colour.AlphaF().get();
    QCOMPARE(actual, expected);
}

void tst_VornJsonObject::arrayPresence_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<bool>("present");
    QTest::addColumn<int>("size");

    QTest::newRow("absent") << QByteArray("{}") << false << 0;
    QTest::newRow("number") << QByteArray(R"({"colorGroup": 3})") << false << 0;
    QTest::newRow("object") << QByteArray(R"({"colorGroup": {"color": "#ff0000"}})") << false << 0;
    QTest::newRow("text") << QByteArray(R"({"colorGroup": "[]"})") << false << 0;
    QTest::newRow("null") << QByteArray(R"({"colorGroup": null})") << false << 0;
    QTest::newRow("empty array") << QByteArray(R"({"colorGroup": []})") << true << 0;
    // The size counts raw array entries, so the number 1 counts although it is not an object: [{},
    // 1] gives 2.
    QTest::newRow("array") << QByteArray(R"({"colorGroup": [{}, 1]})") << true << 2;
}

void tst_VornJsonObject::arrayPresence()
{
    QFETCH(QByteArray, record);
    QFETCH(bool, present);
    QFETCH(int, size);

    IndiResultRaw line(QJsonDocument::fromJson(record).object());
    QCOMPARE(line.has_colorGroup(), present);
    {
        // The handle has to die before the last check, since its destruction is what puts the
        // array into the record.
        VornJsonArray<IndiResultColorGroupRaw> group = line.colorGroup();
        QCOMPARE(group.size(), size);
    }
    // Reading released the handle, which wrote an array back.
    QVERIFY(line.has_colorGroup());
}

void tst_VornJsonObject::absentTextIsWrittenBackEmpty()
{
    IndiItemRaw item;
    QVERIFY(!item.has_script());
    // The temporary handle from script() is destroyed within this statement, which stores the
    // empty text before the next line looks for the key.
    QCOMPARE(item.script().get(), QString());
    QVERIFY(item.has_script());
    QCOMPARE(canonical(item.toJsonObject()), QByteArray(R"({"script":""})"));
}

void tst_VornJsonObject::setterReplacesValue()
{
    IndiItemRaw item(parseObject(R"({"id": "seven", "name": "MA"})"));
    // The old value is the text "seven", so the setter must change the JSON type as well as the
    // value. The last setter adds a key that was absent.
    item.set_id(7);
    item.set_name(QStringLiteral("均线"));
    item.set_showInBar(false);
    QCOMPARE(canonical(item.toJsonObject()), QByteArray(R"({"id":7,"name":"均线","showInBar":false})"));
}

void tst_VornJsonObject::fallbackRecordFillsAbsentKeys()
{
    IndiItemRaw fallback(parseObject(R"({"name": "base", "id": 3, "param": [{"name": "N"}]})"));
    IndiItemRaw item(parseObject(R"({"id": 9})"));
    // The fallback is passed by address, so it has to outlive its use by the item; declaring it
    // first ensures that.
    item.setFallback(&fallback);

    // Both records have an id, and the record's own 9 wins over the fallback's 3.
    QCOMPARE(item.id().get(), 9);
    QCOMPARE(item.name().get(), QStringLiteral("base"));
    // Missing from both records, so the read gives empty text, and that too is stored in the item.
    QCOMPARE(item.screenname().get(), QString());
    {
        VornJsonArray<IndiParamRaw> params = item.param();
        QCOMPARE(params.size(), 1);
        // The parameters came from the fallback record as content; the handle itself is not linked
        // to a second array.
        QCOMPARE(params.fallbackArray(), nullptr);
    }
    // What was read through the fallback is now the record's own.
    QCOMPARE(canonical(item.toJsonObject()),
             QByteArray(R"({"id":9,"name":"base","param":[{"name":"N"}],"screenname":""})"));
    QCOMPARE(canonical(fallback.toJsonObject()), QByteArray(R"({"id":3,"name":"base","param":[{"name":"N"}]})"));
}

void tst_VornJsonObject::handOverWritesOnce()
{
    IndiParamRaw param;
    {
        VALUE_REF<QString> first = param.name();
        first = QStringLiteral("one");
        {
            // Moving passes on the duty to write back. From here second stores its value when its
            // scope ends, and first stores nothing.
            VALUE_REF<QString> second(std::move(first));
            QVERIFY(!first.holdsWriteBack());
            second = QStringLiteral("two");
        }
        QCOMPARE(param.name().get(), QStringLiteral("two"));
        param.set_name(QStringLiteral("three"));
        // The record already holds "three" while first is still alive. If first had kept its duty,
        // its destruction at the closing brace would overwrite that with "stale".
        first = QStringLiteral("stale");
    }
    QCOMPARE(param.name().get(), QStringLiteral("three"));

    {
        VALUE_REF<int> original = param.value();
        // Plain copying also takes the duty away from the source. Locals die in reverse order, so
        // copy writes 42 first; an original that still wrote would then replace it with 1.
        VALUE_REF<int> copy = original;
        QVERIFY(!original.holdsWriteBack());
        QVERIFY(copy.holdsWriteBack());
        copy = 42;
        original = 1;
    }
    QCOMPARE(param.value().get(), 42);

    IndiInfoRaw info(parseObject(R"({"Indi": [{"id": 1}]})"));
    {
        VornJsonArray<IndiItemRaw> first = info.Indi();
        VornJsonArray<IndiItemRaw> second(std::move(first));
        second.array().append(QJsonObject{{QStringLiteral("id"), 2}});
        // The emptied first is destroyed after second, so a leftover write from it would erase
        // both entries.
        first.array() = QJsonArray();
    }
    QCOMPARE(canonical(info.toJsonObject()), QByteArray(R"({"Indi":[{"id":1},{"id":2}]})"));
}

void tst_VornJsonObject::elementIndexes_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QByteArray>("expected");

    // Indexes 0 and 1 replace an existing element. Anything outside that range, whether 2, 9 or
    // -1, adds one element at the end with no padding between.
    QTest::newRow("first") << 0 << QByteArray(R"({"Indi":[{"id":5,"name":"x"},{"id":2,"name":"b"}]})");
    QTest::newRow("last") << 1 << QByteArray(R"({"Indi":[{"id":1,"name":"a"},{"id":5,"name":"x"}]})");
    QTest::newRow("size") << 2
                          << QByteArray(R"({"Indi":[{"id":1,"name":"a"},{"id":2,"name":"b"},{"id":5,"name":"x"}]})");
    QTest::newRow("far past end")
        << 9 << QByteArray(R"({"Indi":[{"id":1,"name":"a"},{"id":2,"name":"b"},{"id":5,"name":"x"}]})");
    QTest::newRow("negative")
        << -1 << QByteArray(R"({"Indi":[{"id":1,"name":"a"},{"id":2,"name":"b"},{"id":5,"name":"x"}]})");
}

void tst_VornJsonObject::elementIndexes()
{
    QFETCH(int, index);
    QFETCH(QByteArray, expected);

    IndiInfoRaw info(parseObject(R"({"Indi": [{"id": 1, "name": "a"}, {"id": 2, "name": "b"}]})"));
    {
        VornJsonArray<IndiItemRaw> indi = info.Indi();
        {
            VornJsonArray<IndiItemRaw>::NODE_REF element = indi[index];
            // The handle reports the index asked for, not where the element lands: with 9 it
            // returns 9, though the element ends up at position 2.
            QCOMPARE(element.index(), index);
            element.set_id(5);
            element.set_name(QStringLiteral("x"));
        }
        // Not in the record until the array handle is released.
        QCOMPARE(info.QJsonObject::value(QStringLiteral("Indi")).toArray().size(), 2);
    }
    QCOMPARE(canonical(info.toJsonObject()), expected);
}

void tst_VornJsonObject::elementFromFallbackArray()
{
    IndiItemRaw base(parseObject(R"({"param": [{"name": "A"}, {"name": "B"}, {"name": "C", "value": 3}]})"));
    IndiItemRaw item(parseObject(R"({"param": [{"name": "own"}]})"));
    {
        VornJsonArray<IndiParamRaw> fallback = base.param();
        VornJsonArray<IndiParamRaw> params = item.param();
        // The pointer stays valid because params is declared after fallback and so is destroyed
        // before it.
        params.setFallbackArray(&fallback);
        {
            VornJsonArray<IndiParamRaw>::NODE_REF inside = params[0];
            QCOMPARE(inside.name().get(), QStringLiteral("own"));
        }
        {
            // Index 2 is past the item's single element but inside the fallback's three, so the
            // handle starts as a copy of "C". On release it is appended, landing at position 1
            // rather than 2.
            VornJsonArray<IndiParamRaw>::NODE_REF copied = params[2];
            QCOMPARE(copied.name().get(), QStringLiteral("C"));
            QCOMPARE(copied.value().get(), 3);
        }
        {
            // Index 7 is outside both arrays, so the element starts empty and is still appended,
            // as the closing {} in the result.
            VornJsonArray<IndiParamRaw>::NODE_REF beyond = params[7];
            QVERIFY(beyond.isEmpty());
        }
    }
    QCOMPARE(canonical(item.toJsonObject()), QByteArray(R"({"param":[{"name":"own"},{"name":"C","value":3},{}]})"));
    QCOMPARE(canonical(base.toJsonObject()),
             QByteArray(R"({"param":[{"name":"A"},{"name":"B"},{"name":"C","value":3}]})"));
}

// Replaces the element whose "id" matches, and changes a colour two levels down.
void tst_VornJsonObject::nestedChangeInPlace()
{
    IndiInfoRaw info(parseObject(R"({"Indi": [
        {"id": 1, "name": "a"},
        {"id": 2, "name": "b", "result": [{"screenname": "L", "colorGroup": [{"color": "#ff0000", "AlphaF": 1}]}]},
        {"id": 3, "name": "c"}]})"));

    int match = -1;
    {
        VornJsonArray<IndiItemRaw> indi = info.Indi();
        for (int i = 0; i < indi.size(); ++i) {
            VornJsonArray<IndiItemRaw>::NODE_REF element = indi[i];
            if (element.id() == 2) {
                match = i;
                break;
            }
        }
    }
    QCOMPARE(match, 1);
    {
        VornJsonArray<IndiItemRaw> indi = info.Indi();
        // Each handle is declared after its parent, so destruction runs from colour back to indi
        // and every level stores its child's change before being stored itself. Reordering these
        // declarations would break that chain.
        VornJsonArray<IndiItemRaw>::NODE_REF element = indi[match];
        element.name() = QStringLiteral("changed");
        VornJsonArray<IndiResultRaw> results = element.result();
        VornJsonArray<IndiResultRaw>::NODE_REF line = results[0];
        VornJsonArray<IndiResultColorGroupRaw> colours = line.colorGroup();
        VornJsonArray<IndiResultColorGroupRaw>::NODE_REF colour = colours[0];
        // The assignment goes to a temporary handle, which writes into colour at the end of the
        // statement.
        colour.color() = QStringLiteral("#00ff00");
        colour.AlphaF() = 0.5;
    }
    QCOMPARE(canonical(info.toJsonObject()),
             QByteArray(R"({"Indi":[{"id":1,"name":"a"},)"
                        R"({"id":2,"name":"changed","result":[{"colorGroup":[{"AlphaF":0.5,"color":"#00ff00"}],)"
                        R"("screenname":"L"}]},{"id":3,"name":"c"}]})"));

    IndiItemRaw replacement(parseObject(R"({"id": 3, "name": "new"})"));
    IndiItemRaw other;
    replacement.setFallback(&other);
    {
        VornJsonArray<IndiItemRaw> indi = info.Indi();
        VornJsonArray<IndiItemRaw>::NODE_REF element = indi[2];
        // Assigning a whole record takes over its content and its fallback pointer, but the handle
        // keeps its own index, so the result replaces element 2.
        element = replacement;
        QCOMPARE(element.fallback(), &other);
        QCOMPARE(element.index(), 2);
    }
    QCOMPARE(info.QJsonObject::value(QStringLiteral("Indi")).toArray().at(2).toObject(),
             replacement.toJsonObject());
}

void tst_VornJsonObject::buildFromScratch()
{
    IndiItemRaw item;
    item.id() = 4;
    item.name() = QStringLiteral("KDJ");
    item.bLocalCalc() = true;
    for (const char *name : {"N", "M1"}) {
        IndiParamRaw param;
        param.name() = QString::fromLatin1(name);
        param.value() = 9;
        // A fresh handle per pass is released at the end of the loop body, so the second pass
        // reads an array that already contains "N" and adds "M1" after it.
        VornJsonArray<IndiParamRaw> params = item.param();
        params.array().append(param.toJsonObject());
    }
    QCOMPARE(canonical(item.toJsonObject()),
             QByteArray(R"({"bLocalCalc":true,"id":4,"name":"KDJ","param":[{"name":"N","value":9},)"
                        R"({"name":"M1","value":9}]})"));
}

void tst_VornJsonObject::toJsonForms()
{
    IndiItemRaw item(parseObject(R"({"name": "成交量", "id": 1, "param": [{"name": "M"}]})"));
    const QByteArray compact = item.toJson(false);
    const QByteArray indented = item.toJson(true);
    QVERIFY(!compact.contains('\n'));
    // This works as a check for compact output because none of the names or values in the record
    // contain a space.
    QVERIFY(!compact.contains(' '));
    QVERIFY(indented.contains('\n'));
    const QByteArray expected = R"({"id":1,"name":"成交量","param":[{"name":"M"}]})";
    QCOMPARE(JsonCanon::ofBytes(compact), expected);
    QCOMPARE(JsonCanon::ofBytes(indented), expected);
}

void tst_VornJsonObject::saveToFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("out.json"));
    {
        // The old content is longer than the JSON that replaces it, so bytes left over from a
        // missing truncation would show in the comparison. The scope closes the file before the
        // save starts.
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(4096, 'x'));
    }
    IndiInfoRaw info(parseObject(R"({"Indi": [{"id": 0, "name": "MA"}]})"));
    QVERIFY(info.saveToFile(path, true));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), info.toJson(true));
    QString error;
    QCOMPARE(JsonCanon::ofFile(path, &error), QByteArray(R"({"Indi":[{"id":0,"name":"MA"}]})"));
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

void tst_VornJsonObject::saveToMissingFolderCreatesNothing()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString missing = dir.filePath(QStringLiteral("missing"));
    IndiInfoRaw info;
    // The parent folder does not exist, so the save must report failure instead of creating it.
    QVERIFY(!info.saveToFile(missing + QStringLiteral("/out.json"), true));
    QVERIFY(!QFileInfo::exists(missing));
    // Hidden entries are listed too, so a stray temporary file beside the missing folder would
    // also fail the test.
    QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden), QStringList());
}

// Runs the tests with a QCoreApplication, so no display is needed. The .moc include below is
// required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(tst_VornJsonObject)
#include "tst_vornjsonobject.moc"
