/*
 * Cross-checks the bus text format of VornObject against a Python script run as a child process.
 * The script first generates sample maps with two encoded forms of each, which are kept in
 * m_samples for both tests. One test parses the script's encodings, and the other encodes the same
 * maps and sends the texts back for decoding.
 */
#include "vornobject.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

namespace {

// Applied to starting and to finishing separately, so one run can wait up to twice this long.
constexpr int kPeerTimeoutMs = 20000;
constexpr int kMapCount = 300;
const QString kPeer = QStringLiteral(VORN_SOURCE_DIR "/tests/peers/bus_query_peer.py");

// Runs the script once and returns one object per non-empty output line. A failed start, a timeout
// or a non-zero exit code all give an empty list, so callers detect failure by checking the size.
QList<QJsonObject> runPeer(const QStringList &args, const QByteArray &input = QByteArray())
{
    QProcess peer;
    peer.start(QStringLiteral("/usr/bin/python3"), QStringList{kPeer} + args);
    if (!peer.waitForStarted(kPeerTimeoutMs))
        return {};
    peer.write(input);
    // Signals end of input once the data is written; a script that reads to the end would
    // otherwise wait until the timeout.
    peer.closeWriteChannel();
    if (!peer.waitForFinished(kPeerTimeoutMs) || peer.exitCode() != 0) {
        qWarning() << peer.readAllStandardError();
        return {};
    }
    QList<QJsonObject> lines;
    for (const QByteArray &line : peer.readAllStandardOutput().split('\n')) {
        if (!line.isEmpty())
            lines << QJsonDocument::fromJson(line).object();
    }
    return lines;
}

// A value that is not a JSON string becomes an empty string without any error.
std::map<QString, QString> toMap(const QJsonObject &object)
{
    std::map<QString, QString> map;
    for (auto it = object.begin(); it != object.end(); ++it)
        map[it.key()] = it.value().toString();
    return map;
}

} // namespace

// Python's urllib.parse, not our codec, checks both directions of the bus text.
class tst_BusQueryPeer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void standardEncodingsParse();
    void ourTextsDecodeInPeer();

private:
    QList<QJsonObject> m_samples;
};

void tst_BusQueryPeer::initTestCase()
{
    m_samples = runPeer({QStringLiteral("generate"), QStringLiteral("20261217"), QString::number(kMapCount)});
    // A failure here makes Qt Test skip the test functions, so they never run on an empty sample
    // list.
    QCOMPARE(m_samples.size(), kMapCount);
}

void tst_BusQueryPeer::standardEncodingsParse()
{
    for (const QJsonObject &sample : qAsConst(m_samples)) {
        const auto expected = toMap(sample.value(QStringLiteral("map")).toObject());
        for (const QString &form : {QStringLiteral("pct"), QStringLiteral("plus")}) {
            // Fresh outputs for each form, so nothing left from the previous parse can satisfy the
            // checks.
            QString name;
            std::map<QString, QString> parsed;
            const QString text = QStringLiteral("root_frame?") + sample.value(form).toString();
            QVERIFY(VornObject::parseMsg(text, name, parsed));
            QCOMPARE(name, QStringLiteral("root_frame"));
            QVERIFY2(parsed == expected, qPrintable(text));
        }
    }
}

void tst_BusQueryPeer::ourTextsDecodeInPeer()
{
    // Keys and values may hold only letters, digits and percent signs: "t?a=b%20c&d=" passes,
    // "t?a=b+c" does not. An empty map, giving just "t?", also passes.
    const QRegularExpression plainQuery(QStringLiteral("^t\\?([A-Za-z0-9%]*=[A-Za-z0-9%]*(&|$))*$"));
    QByteArray input;
    for (const QJsonObject &sample : qAsConst(m_samples)) {
        const QString text = VornObject::createMsg(QStringLiteral("t"),
                                                   toMap(sample.value(QStringLiteral("map")).toObject()));
        QVERIFY2(plainQuery.match(text).hasMatch(), qPrintable(text));
        input += text.toUtf8() + '\n';
    }
    const QList<QJsonObject> decoded = runPeer({QStringLiteral("decode")}, input);
    // Must precede the loop, which pairs results with samples by position and would otherwise
    // index past the end of the shorter list.
    QCOMPARE(decoded.size(), m_samples.size());
    for (int i = 0; i < decoded.size(); ++i) {
        QCOMPARE(decoded[i].value(QStringLiteral("name")).toString(), QStringLiteral("t"));
        QVERIFY(toMap(decoded[i].value(QStringLiteral("map")).toObject())
                == toMap(m_samples[i].value(QStringLiteral("map")).toObject()));
    }
}

QTEST_GUILESS_MAIN(tst_BusQueryPeer)
#include "tst_busquerypeer.moc"
