/*
 * Checks a message class that reads members of a JSON object as text, number or truth value, and
 * writes members back as JSON. The reading tests run from data tables and start each output
 * variable at a known value, so they check both the returned success and that a failed read leaves
 * the caller's variable alone. The writing tests fill a message through its setters and look at
 * the text of toJson, either by reading it back with the same class or with Qt's own parser.
 */
#include "webmessageparse.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

class tst_WebMessageParse : public QObject
{
    Q_OBJECT
private slots:
    void reading_data();
    void reading();
    void getInt_data();
    void getInt();
    void getBool_data();
    void getBool();
    void failedGetKeepsOutValue();
    void setRect_data();
    void setRect();
    void toJsonWritesStringsInKeyOrder();
    void emptyMessageWritesEmptyText();
};

void tst_WebMessageParse::reading_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("name");
    // The expected return of getString. The text column counts only when this is true; otherwise
    // the output must keep its starting value.
    QTest::addColumn<bool>("present");
    QTest::addColumn<QString>("text");

    QTest::newRow("string") << R"({"a":"x y"})" << "a" << true << "x y";
    QTest::newRow("integer number") << R"({"a":5})" << "a" << true << "5";
    QTest::newRow("negative number") << R"({"a":-42})" << "a" << true << "-42";
    QTest::newRow("fraction") << R"({"a":0.5})" << "a" << true << "0.5";
    QTest::newRow("true") << R"({"a":true})" << "a" << true << "true";
    QTest::newRow("false") << R"({"a":false})" << "a" << true << "false";
    // Null, array and object members count as present: the read succeeds and overwrites the output
    // with empty text, unlike an absent member, which leaves it untouched.
    QTest::newRow("null") << R"({"a":null})" << "a" << true << "";
    QTest::newRow("array member") << R"({"a":[1,2]})" << "a" << true << "";
    QTest::newRow("object member") << R"({"a":{"b":"c"}})" << "a" << true << "";
    QTest::newRow("absent") << R"({"a":"x"})" << "b" << false << "";
    // An array at the top level has no named members, so even a name that occurs as an element is
    // not found.
    QTest::newRow("top-level array") << R"(["a","b"])" << "a" << false << "";
    QTest::newRow("broken json") << R"({"a":"x")" << "a" << false << "";
    QTest::newRow("empty text") << "" << "a" << false << "";
    QTest::newRow("chinese") << QStringLiteral(u"{\"a\":\"行情\"}") << "a" << true << QStringLiteral(u"行情");
}

void tst_WebMessageParse::reading()
{
    QFETCH(QString, json);
    QFETCH(QString, name);
    QFETCH(bool, present);
    QFETCH(QString, text);
    const WebMessageParse message(json);
    QString value = QStringLiteral("untouched");
    QCOMPARE(message.getString(name, value), present);
    QCOMPARE(value, present ? text : QStringLiteral("untouched"));
}

void tst_WebMessageParse::getInt_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("value");

    QTest::newRow("number 5") << R"({"v":5})" << true << 5;
    QTest::newRow("text 12") << R"({"v":"12"})" << true << 12;
    QTest::newRow("negative") << R"({"v":"-7"})" << true << -7;
    QTest::newRow("int32 max") << R"({"v":"2147483647"})" << true << 2147483647;
    // Written as a subtraction because 2147483648 does not fit an int before the minus sign is
    // applied, and the column holds an int.
    QTest::newRow("int32 min") << R"({"v":"-2147483648"})" << true << int(-2147483647 - 1);
    // The whole text must be a number; the leading 12 is not taken on its own.
    QTest::newRow("12abc") << R"({"v":"12abc"})" << false << 0;
    QTest::newRow("empty") << R"({"v":""})" << false << 0;
    // One past the largest int must fail rather than wrap round to -2147483648.
    QTest::newRow("beyond int32") << R"({"v":"2147483648"})" << false << 0;
    QTest::newRow("below int32") << R"({"v":"-2147483649"})" << false << 0;
    QTest::newRow("hex") << R"({"v":"0x10"})" << false << 0;
    QTest::newRow("fraction") << R"({"v":"1.5"})" << false << 0;
    QTest::newRow("true literal") << R"({"v":true})" << false << 0;
    QTest::newRow("absent") << R"({"w":"1"})" << false << 0;
}

void tst_WebMessageParse::getInt()
{
    QFETCH(QString, json);
    QFETCH(bool, ok);
    QFETCH(int, value);
    // No row expects 99, so finding it afterwards shows that the failed read wrote nothing, not
    // even 0.
    int out = 99;
    QCOMPARE(WebMessageParse(json).getInt(QStringLiteral("v"), out), ok);
    QCOMPARE(out, ok ? value : 99);
}

void tst_WebMessageParse::getBool_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<bool>("value");

    QTest::newRow("1") << R"({"v":"1"})" << true << true;
    QTest::newRow("2") << R"({"v":"2"})" << true << true;
    QTest::newRow("0") << R"({"v":"0"})" << true << false;
    // Fractions are accepted here, though getInt refuses them. The value is cut towards zero
    // before the test for nonzero: 0.5 becomes 0 and gives false, while rounding it up to 1 would
    // give true.
    QTest::newRow("0.5 truncates to 0") << R"({"v":"0.5"})" << true << false;
    QTest::newRow("-1.5 truncates to -1") << R"({"v":"-1.5"})" << true << true;
    QTest::newRow("number 1") << R"({"v":1})" << true << true;
    // A JSON true is refused; truth values travel as numbers, which is also how setBool writes
    // them.
    QTest::newRow("literal true") << R"({"v":true})" << false << false;
    QTest::newRow("text true") << R"({"v":"true"})" << false << false;
    QTest::newRow("empty") << R"({"v":""})" << false << false;
    QTest::newRow("absent") << R"({})" << false << false;
}

void tst_WebMessageParse::getBool()
{
    QFETCH(QString, json);
    QFETCH(bool, ok);
    QFETCH(bool, value);
    // With a single starting value, an output that was never written could match the expected one
    // by chance. Trying both exposes that, and also a failed read that resets the output to false.
    for (const bool start : {false, true}) {
        bool out = start;
        QCOMPARE(WebMessageParse(json).getBool(QStringLiteral("v"), out), ok);
        QCOMPARE(out, ok ? value : start);
    }
}

void tst_WebMessageParse::failedGetKeepsOutValue()
{
    const WebMessageParse message(R"({"s":"abc"})");
    QString text = QStringLiteral("keep");
    int number = 17;
    bool flag = true;
    QVERIFY(!message.getString(QStringLiteral("missing"), text));
    // Unlike the missing name above, "s" exists but its text "abc" is no number, so these two
    // reads fail at the conversion.
    QVERIFY(!message.getInt(QStringLiteral("s"), number));
    QVERIFY(!message.getBool(QStringLiteral("s"), flag));
    QCOMPARE(text, QStringLiteral("keep"));
    QCOMPARE(number, 17);
    QCOMPARE(flag, true);
}

void tst_WebMessageParse::setRect_data()
{
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<QString>("text");
    // The text is left, top, right, bottom, not width and height. QRect's right edge is left +
    // width - 1, so 0 + 300 - 1 gives 299.
    QTest::newRow("300x200") << QRect(0, 0, 300, 200) << "0,0,299,199";
    // A null rectangle has zero width and height, so its right and bottom edges come out as -1.
    QTest::newRow("null") << QRect() << "0,0,-1,-1";
    QTest::newRow("offset") << QRect(-5, 10, 1, 1) << "-5,10,-5,10";
}

void tst_WebMessageParse::setRect()
{
    QFETCH(QRect, rect);
    QFETCH(QString, text);
    WebMessageParse message;
    message.setRect(QStringLiteral("rect"), rect);
    QString out;
    QVERIFY(WebMessageParse(message.toJson()).getString(QStringLiteral("rect"), out));
    QCOMPARE(out, text);
}

void tst_WebMessageParse::toJsonWritesStringsInKeyOrder()
{
    WebMessageParse message;
    message.setString(QStringLiteral("web_cmd"), QStringLiteral("delete webview"));
    message.setString(QStringLiteral("response"), QStringLiteral("response_core"));
    message.setInt(QStringLiteral("widget_id"), 7);
    message.setBool(QStringLiteral("load"), true);
    const QString json = message.toJson();

    // Parsed with Qt directly, so a mistake shared by the class's own reading and writing cannot
    // hide here.
    const QJsonObject object = QJsonDocument::fromJson(json.toUtf8()).object();
    QCOMPARE(object.size(), 4);
    for (const QString &key : object.keys())
        QVERIFY2(object.value(key).isString(), qPrintable(key));
    QCOMPARE(object.value("widget_id").toString(), QStringLiteral("7"));
    QCOMPARE(object.value("load").toString(), QStringLiteral("1"));

    // Order is checked in the raw text because QJsonObject sorts its keys itself. The closing
    // quote in each pattern keeps "response" from matching the value "response_core".
    const int load = json.indexOf(QLatin1String("\"load\""));
    const int response = json.indexOf(QLatin1String("\"response\""));
    const int webCmd = json.indexOf(QLatin1String("\"web_cmd\""));
    const int widgetId = json.indexOf(QLatin1String("\"widget_id\""));
    // The members were set in another order, web_cmd first, yet must come out sorted by key. A
    // missing key has index -1 and breaks the chain, so only the first needs its own check against
    // 0.
    QVERIFY(load >= 0 && load < response && response < webCmd && webCmd < widgetId);
    // One member per line.
    QCOMPARE(json.count(QLatin1Char('\n')) >= 5, true);
}

void tst_WebMessageParse::emptyMessageWritesEmptyText()
{
    // A message without members gives an empty string, not a pair of braces.
    QCOMPARE(WebMessageParse().toJson(), QString());
    QCOMPARE(WebMessageParse(QStringLiteral("[1]")).toJson(), QString());
}

QTEST_APPLESS_MAIN(tst_WebMessageParse)
#include "tst_webmessageparse.moc"
