/*
 * Checks how CUrlUtil escapes and unescapes text and how CUrlParameter turns a query string into a
 * sorted map of keys and values and back. Two table-driven tests feed byte strings through the
 * codec and through parsing plus writing; the others cover the round trip, ordering, lookup,
 * merging and replaceable codec functions. Table data is QByteArray, converted to std::string for
 * the calls and back for comparison. Parsing keeps a value already stored under a key, while
 * setString replaces it, and several expected results rest on that difference.
 */
#include "urlparameter/urlparameter.h"
#include "urlparameter/urlutil.h"

#include <QByteArrayList>
#include <QtTest>

#include <cctype>

#include <string>

namespace {

// The length is passed on because the constructor taking a bare pointer would stop at the first
// zero byte and cut such a value short.
std::string bytes(const QByteArray &data)
{
    return std::string(data.constData(), static_cast<std::size_t>(data.size()));
}

QByteArray qbytes(const std::string &data)
{
    return QByteArray(data.data(), static_cast<int>(data.size()));
}

// Alternating keys and values, in the map's order.
QByteArrayList pairsOf(const CUrlParameter &params)
{
    // One flat list lets a single QCOMPARE check keys, values and order together: a=x&page_id=12
    // gives a, x, page_id, 12.
    QByteArrayList pairs;
    for (auto it = params.begin(); it != params.end(); ++it)
        pairs << qbytes(it->first) << qbytes(it->second);
    return pairs;
}

// Holds members of the character groups the encoder can keep, plus space, percent and the bytes
// 7F, 80 and FF, which stay escaped under every mask tried below. It has no zero byte, since this
// constructor stops at one; a separate row covers that.
const QByteArray kAllClasses = QByteArray("aZ9 -._~!'()*[]#/:?@$&+,;=%\x7f\x80\xff");

} // namespace

class tst_UrlParameter : public QObject
{
    Q_OBJECT

private slots:
    void codec_data();
    void codec();
    void readAndWrite_data();
    void readAndWrite();
    void busTextRoundTrips();
    void keysSortByUnsignedBytes();
    void lookups();
    void mergeKeepsExistingValues();
    void parseFuncsAreReplacedAndCopied();
};

void tst_UrlParameter::codec_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<int>("keep");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("expected");

    // Mask 7 is 1 | 2 | 4, which keeps digits and both cases of letters, so the underscore becomes
    // %5F. Escaping works on bytes: one three-byte UTF-8 character turns into three escapes.
    QTest::newRow("encode 7 underscore") << "encode" << 7 << QByteArray("page_id") << QByteArray("page%5Fid");
    QTest::newRow("encode 7 space") << "encode" << 7 << QByteArray("12 3") << QByteArray("12%203");
    QTest::newRow("encode 7 utf8") << "encode" << 7 << QByteArray("\xe4\xb8\xad") << QByteArray("%E4%B8%AD");
    QTest::newRow("encode 7 equals") << "encode" << 7 << QByteArray("a=b") << QByteArray("a%3Db");
    QTest::newRow("encode 7 zero byte") << "encode" << 7 << QByteArray("a\0b", 3) << QByteArray("a%00b");
    QTest::newRow("encode empty") << "encode" << 7 << QByteArray() << QByteArray();

    // The keep rows share one input, so a wrongly classed character shows at its place in the
    // output. Mask 0 escapes even letters and digits; a single bit frees one group.
    QTest::newRow("keep none") << "encode" << 0x000 << kAllClasses
        << QByteArray("%61%5A%39%20%2D%2E%5F%7E%21%27%28%29%2A%5B%5D%23%2F%3A%3F%40%24%26%2B%2C%3B%3D%25%7F%80%FF");
    QTest::newRow("keep digit") << "encode" << 0x001 << kAllClasses
        << QByteArray("%61%5A9%20%2D%2E%5F%7E%21%27%28%29%2A%5B%5D%23%2F%3A%3F%40%24%26%2B%2C%3B%3D%25%7F%80%FF");
    QTest::newRow("keep lower") << "encode" << 0x002 << kAllClasses
        << QByteArray("a%5A%39%20%2D%2E%5F%7E%21%27%28%29%2A%5B%5D%23%2F%3A%3F%40%24%26%2B%2C%3B%3D%25%7F%80%FF");
    QTest::newRow("keep upper") << "encode" << 0x004 << kAllClasses
        << QByteArray("%61Z%39%20%2D%2E%5F%7E%21%27%28%29%2A%5B%5D%23%2F%3A%3F%40%24%26%2B%2C%3B%3D%25%7F%80%FF");
    QTest::newRow("keep alnum") << "encode" << 0x007 << kAllClasses
        << QByteArray("aZ9%20%2D%2E%5F%7E%21%27%28%29%2A%5B%5D%23%2F%3A%3F%40%24%26%2B%2C%3B%3D%25%7F%80%FF");
    QTest::newRow("keep unreserved") << "encode" << 0x008 << kAllClasses
        << QByteArray("%61%5A%39%20-._~%21%27%28%29%2A%5B%5D%23%2F%3A%3F%40%24%26%2B%2C%3B%3D%25%7F%80%FF");
    // Groups overlap: 0x010 keeps ! ' ( ) * and 0x080 keeps those five as well as $ & + , ; =. One
    // set bit that covers a character is enough to keep it.
    QTest::newRow("keep mark") << "encode" << 0x010 << kAllClasses
        << QByteArray("%61%5A%39%20%2D%2E%5F%7E!'()*%5B%5D%23%2F%3A%3F%40%24%26%2B%2C%3B%3D%25%7F%80%FF");
    QTest::newRow("keep bracket") << "encode" << 0x020 << kAllClasses
        << QByteArray("%61%5A%39%20%2D%2E%5F%7E%21%27%28%29%2A[]%23%2F%3A%3F%40%24%26%2B%2C%3B%3D%25%7F%80%FF");
    QTest::newRow("keep gen delim") << "encode" << 0x040 << kAllClasses
        << QByteArray("%61%5A%39%20%2D%2E%5F%7E%21%27%28%29%2A%5B%5D#/:?@%24%26%2B%2C%3B%3D%25%7F%80%FF");
    QTest::newRow("keep sub delim") << "encode" << 0x080 << kAllClasses
        << QByteArray("%61%5A%39%20%2D%2E%5F%7E!'()*%5B%5D%23%2F%3A%3F%40$&+,;=%25%7F%80%FF");
    QTest::newRow("keep escape safe") << "encode" << 0x100 << kAllClasses
        << QByteArray("%61%5A%39%20-._%7E%21%27%28%29*%5B%5D%23/%3A%3F@%24%26+%2C%3B%3D%25%7F%80%FF");
    // Percent is escaped even with all nine bits set, because a bare one could be taken for the
    // start of an escape on decoding.
    QTest::newRow("keep all") << "encode" << 0x1ff << kAllClasses
        << QByteArray("aZ9%20-._~!'()*[]#/:?@$&+,;=%25%7F%80%FF");

    // The form encoder takes no mask. Its result differs from mask 7 in the space alone, which
    // becomes + instead of %20.
    QTest::newRow("form underscore") << "form" << 0 << QByteArray("page_id") << QByteArray("page%5Fid");
    QTest::newRow("form space") << "form" << 0 << QByteArray("12 3") << QByteArray("12+3");
    QTest::newRow("form utf8") << "form" << 0 << QByteArray("\xe4\xb8\xad") << QByteArray("%E4%B8%AD");
    QTest::newRow("form all classes") << "form" << 0 << kAllClasses
        << QByteArray("aZ9+%2D%2E%5F%7E%21%27%28%29%2A%5B%5D%23%2F%3A%3F%40%24%26%2B%2C%3B%3D%25%7F%80%FF");

    // Hex digits in either case are accepted, and a percent without two of them after it is copied
    // through. The plus that comes from %2B must not turn into a space, so plus signs have to be
    // replaced before or along with the escapes, not after them.
    QTest::newRow("decode mixed") << "decode" << 0 << QByteArray("%41%4a%2B%zz%4") << QByteArray("AJ+%zz%4");
    QTest::newRow("decode plus") << "decode" << 0 << QByteArray("a+b") << QByteArray("a b");
    QTest::newRow("decode lone percent") << "decode" << 0 << QByteArray("%") << QByteArray("%");
    QTest::newRow("decode percent at end") << "decode" << 0 << QByteArray("ab%4") << QByteArray("ab%4");
    // The first percent is followed by %4, which is no hex pair, so it stays; reading resumes at
    // the second percent, where %41 gives A.
    QTest::newRow("decode double percent") << "decode" << 0 << QByteArray("%%41") << QByteArray("%A");
    QTest::newRow("decode zero byte") << "decode" << 0 << QByteArray("a%00b") << QByteArray("a\0b", 3);
    QTest::newRow("decode utf8") << "decode" << 0 << QByteArray("%e4%B8%aD") << QByteArray("\xe4\xb8\xad");
    QTest::newRow("decode high bytes kept") << "decode" << 0 << QByteArray("\xe4\xb8\xad") << QByteArray("\xe4\xb8\xad");
    QTest::newRow("decode http utility") << "decodehttp" << 0 << QByteArray("%41%4a%2B%zz%4+") << QByteArray("AJ+%zz%4 ");
}

void tst_UrlParameter::codec()
{
    QFETCH(QString, function);
    QFETCH(int, keep);
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, expected);

    std::string result;
    if (function == QLatin1String("encode"))
        result = CUrlUtil::Encode(bytes(input), static_cast<eUrlParseType>(keep));
    else if (function == QLatin1String("form"))
        result = CUrlUtil::EncodeForHttpUtility(bytes(input));
    else if (function == QLatin1String("decode"))
        result = CUrlUtil::Decode(bytes(input));
    else
        result = CUrlUtil::DecodeForHttpUtility(bytes(input));
    QCOMPARE(qbytes(result), expected);
}

void tst_UrlParameter::readAndWrite_data()
{
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<bool>("decode");
    QTest::addColumn<bool>("formEncoding");
    // count is the number of keys added, not of pieces read: a=1&a=2 gives 1. pairs is the map
    // content in key order.
    QTest::addColumn<int>("count");
    QTest::addColumn<QByteArrayList>("pairs");
    QTest::addColumn<QByteArray>("written");

    QTest::newRow("encoded pairs") << QByteArray("page%5Fid=12%203&a=x") << true << false << 2
                                   << QByteArrayList{"a", "x", "page_id", "12 3"}
                                   << QByteArray("a=x&page%5Fid=12%203");
    QTest::newRow("form encoding") << QByteArray("page%5Fid=12%203&a=x") << true << true << 2
                                   << QByteArrayList{"a", "x", "page_id", "12 3"} << QByteArray("a=x&page%5Fid=12+3");
    // Empty pieces between ampersands are dropped, yet a piece with an empty key is kept, as the
    // empty key row shows.
    QTest::newRow("empty pieces") << QByteArray("a=1&&b=2&") << true << false << 2
                                  << QByteArrayList{"a", "1", "b", "2"} << QByteArray("a=1&b=2");
    QTest::newRow("first wins") << QByteArray("a=1&a=2") << true << false << 1 << QByteArrayList{"a", "1"}
                                << QByteArray("a=1");
    QTest::newRow("no equals") << QByteArray("flag") << true << false << 1 << QByteArrayList{"flag", ""}
                               << QByteArray("flag=");
    QTest::newRow("empty key") << QByteArray("=v") << true << false << 1 << QByteArrayList{"", "v"}
                               << QByteArray("=v");
    // With decoding off, percent and plus are stored as they are. Writing escapes regardless of
    // how the text was read, so a%41 comes out as a%2541.
    QTest::newRow("decoding off") << QByteArray("a%41=b+c") << false << false << 1
                                  << QByteArrayList{"a%41", "b+c"} << QByteArray("a%2541=b%2Bc");
    QTest::newRow("decoding on") << QByteArray("a%41=b+c") << true << false << 1 << QByteArrayList{"aA", "b c"}
                                 << QByteArray("aA=b%20c");
    QTest::newRow("question mark kept") << QByteArray("?a=1") << true << false << 1 << QByteArrayList{"?a", "1"}
                                        << QByteArray("%3Fa=1");
    QTest::newRow("equals in value") << QByteArray("k=a=b") << true << false << 1 << QByteArrayList{"k", "a=b"}
                                     << QByteArray("k=a%3Db");
    QTest::newRow("utf8") << QByteArray("name=%E4%B8%AD") << true << false << 1
                          << QByteArrayList{"name", "\xe4\xb8\xad"} << QByteArray("name=%E4%B8%AD");
    QTest::newRow("utf8 form") << QByteArray("name=%E4%B8%AD") << true << true << 1
                               << QByteArrayList{"name", "\xe4\xb8\xad"} << QByteArray("name=%E4%B8%AD");
    QTest::newRow("empty") << QByteArray() << true << false << 0 << QByteArrayList{} << QByteArray();
    QTest::newRow("only ampersands") << QByteArray("&&&") << true << false << 0 << QByteArrayList{} << QByteArray();
}

void tst_UrlParameter::readAndWrite()
{
    QFETCH(QByteArray, query);
    QFETCH(bool, decode);
    QFETCH(bool, formEncoding);
    QFETCH(int, count);
    QFETCH(QByteArrayList, pairs);
    QFETCH(QByteArray, written);

    CUrlParameter params(std::string(), false, formEncoding);
    QCOMPARE(params.addUrlParameter(bytes(query), decode), count);
    QCOMPARE(pairsOf(params), pairs);
    QCOMPARE(qbytes(params.getUrlParameter()), written);

    // The constructor reads the same way.
    const CUrlParameter constructed(bytes(query), decode, formEncoding);
    QCOMPARE(pairsOf(constructed), pairs);
}

void tst_UrlParameter::busTextRoundTrips()
{
    CUrlParameter sent;
    sent.setString("vorn_cmd", "root_switch_page");
    sent.setString("page_id", "12");
    sent.setString("stock_id", "sh600000");
    // The title holds & = + %, which have a meaning in the text itself and would give wrong pairs
    // if left unescaped.
    sent.setString("title", "\xe4\xb8\xad a&b=c+d%e");
    sent.setBuffer("raw", "x\0y", 3);
    const std::string text = sent.getUrlParameter();

    // The cast matters: std::isalnum is undefined for negative values other than EOF, and a plain
    // char above 7F can be negative.
    for (const char c : text)
        QVERIFY(std::isalnum(static_cast<unsigned char>(c)) || c == '%' || c == '=' || c == '&');
    const CUrlParameter received(text, true);
    QCOMPARE(pairsOf(received), pairsOf(sent));
}

void tst_UrlParameter::keysSortByUnsignedBytes()
{
    CUrlParameter params;
    // As a signed char E4 would be -28 and sort before B; as an unsigned byte it is 228 and comes
    // last. A prefix such as a comes before ab.
    params.setString("\xe4", "1");
    params.setString("z", "2");
    params.setString("ab", "3");
    params.setString("a", "4");
    params.setString("B", "5");
    QCOMPARE(pairsOf(params), (QByteArrayList{"B", "5", "a", "4", "ab", "3", "z", "2", "\xe4", "1"}));
}

void tst_UrlParameter::lookups()
{
    CUrlParameter params("a=1&empty=", true);
    std::string value = "unchanged";
    // A failed getString leaves its output argument alone, so a caller can preset a default.
    QVERIFY(!params.getString("missing", value));
    QCOMPARE(value, std::string("unchanged"));
    QVERIFY(params.getString("a", value));
    QCOMPARE(value, std::string("1"));

    // The result of getBuffer tells a missing key, which tests false, from an empty value, which
    // tests true and has size 0.
    QVERIFY(!params.getBuffer("missing"));
    const auto empty = params.getBuffer("empty");
    QVERIFY(empty);
    QCOMPARE(empty->size(), 0);

    params.setBuffer("bin", "\x01\0\xff", 3);
    const auto bin = params.getBuffer("bin");
    QVERIFY(bin);
    QCOMPARE(bin->size(), 3);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(bin->data()), bin->size()), QByteArray("\x01\0\xff", 3));

    params.setString("a", "2");
    QVERIFY(params.getString("a", value));
    QCOMPARE(value, std::string("2"));

    QVERIFY(params.isKeyExsit("empty"));
    params.delKey("empty");
    params.delKey("never there");
    QVERIFY(!params.isKeyExsit("empty"));
    QCOMPARE(pairsOf(params), (QByteArrayList{"a", "2", "bin", QByteArray("\x01\0\xff", 3)}));
}

void tst_UrlParameter::mergeKeepsExistingValues()
{
    CUrlParameter mine("a=1&b=2", true);
    const CUrlParameter other("b=9&c=3&d=4", true);
    // The result counts the keys taken over: c and d are new and b stays at 2 rather than 9.
    // Repeating the merge therefore gives 0, and the text overload follows the same rule, taking e
    // but not a.
    QCOMPARE(mine.addUrlParameter(other), 2);
    QCOMPARE(pairsOf(mine), (QByteArrayList{"a", "1", "b", "2", "c", "3", "d", "4"}));
    QCOMPARE(mine.addUrlParameter(other), 0);
    QCOMPARE(mine.addUrlParameter("a=7&e=5", true), 1);
    QCOMPARE(pairsOf(mine).mid(0, 2), (QByteArrayList{"a", "1"}));
}

void tst_UrlParameter::parseFuncsAreReplacedAndCopied()
{
    CUrlParameter params("k=v+1", true);
    // The first function encodes and the second decodes, applied to key and value separately. The
    // pair k, v 1 was decoded before the exchange and is not decoded again, so just the new
    // encoder shows in the text.
    params.setParseFunc([](const std::string &text) { return "<" + text + ">"; },
                        [](const std::string &text) { return "[" + text + "]"; });
    QCOMPARE(params.getUrlParameter(), std::string("<k>=<v 1>"));
    params.addUrlParameter("x=y", true);
    std::string value;
    QVERIFY(params.getString("[x]", value));
    QCOMPARE(value, std::string("[y]"));

    // Copying and assigning must carry the functions along with the pairs; with the built-in
    // encoder the copies would write a different text.
    const CUrlParameter copy(params);
    CUrlParameter assigned;
    assigned = params;
    QCOMPARE(copy.getUrlParameter(), params.getUrlParameter());
    QCOMPARE(assigned.getUrlParameter(), params.getUrlParameter());
}

// Supplies a main with a QCoreApplication, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(tst_UrlParameter)
#include "tst_urlparameter.moc"
