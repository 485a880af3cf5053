/*
 * Tests how a byte stream is cut into text frames and how frames are built. A frame is a 4-byte
 * little-endian length, which counts itself, followed by UTF-8 text. inspect() judges only the
 * front of a buffer, while drain() hands each whole frame's text to a receiver and leaves an
 * unfinished frame in the buffer for the next read. The tests feed both with hand-written bytes,
 * including bad lengths, random cuts and very many frames at once.
 */
#include "weblinkframe.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QtTest>

namespace {

// Frames are written byte by byte here, not with WebLinkFrame::build, so that the
// cutter is checked against an independent writer.
QByteArray le32(qint32 value)
{
    // Unsigned, so that shifting a negative length is well defined: -8 becomes f8 ff ff ff, and 7
    // becomes 07 00 00 00.
    const quint32 u = static_cast<quint32>(value);
    QByteArray bytes;
    for (int shift = 0; shift < 32; shift += 8)
        bytes.append(static_cast<char>((u >> shift) & 0xff));
    return bytes;
}

QByteArray frame(const QByteArray &payload)
{
    // The length includes its own four bytes, so the payload abc gets length 7.
    return le32(payload.size() + 4) + payload;
}

// Takes every frame on offer and changes buffer in place, so the caller can look at what is left
// or append the next piece.
QStringList drainAll(QByteArray &buffer, WebLinkFrame::DrainResult *result = nullptr)
{
    QStringList texts;
    const WebLinkFrame::DrainResult r = WebLinkFrame::drain(buffer, [&](const QString &text) {
        texts.append(text);
        return true;
    });
    if (result)
        *result = r;
    return texts;
}

} // namespace

// Lets the status be used as a test data column and be fetched again.
Q_DECLARE_METATYPE(WebLinkFrame::CutStatus)

class tst_WebFrame : public QObject
{
    Q_OBJECT
private slots:
    void inspect_data();
    void inspect();
    void drain_data();
    void drain();
    void buildWritesLengthThenUtf8();
    void buildRefusesTooLong();
    void randomStreamCutAtRandomPoints();
    void receiverStopEmptiesBuffer();
    void manySmallFramesInOneRead_data();
    void manySmallFramesInOneRead();
};

void tst_WebFrame::inspect_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<WebLinkFrame::CutStatus>("status");
    // Compared only for Complete; the 0 in the other rows is a filler.
    QTest::addColumn<int>("frameBytes");

    using S = WebLinkFrame::CutStatus;
    QTest::newRow("nothing") << QByteArray() << S::NeedMore << 0;
    QTest::newRow("1 byte") << QByteArray("\x05", 1) << S::NeedMore << 0;
    QTest::newRow("3 bytes") << QByteArray("\x05\0\0", 3) << S::NeedMore << 0;
    // Lengths below 4 cannot even cover the length field itself, so waiting for more bytes would
    // never help.
    QTest::newRow("length 0") << le32(0) << S::Invalid << 0;
    QTest::newRow("length 1") << le32(1) << S::Invalid << 0;
    QTest::newRow("length 2") << le32(2) << S::Invalid << 0;
    QTest::newRow("length 3") << le32(3) << S::Invalid << 0;
    QTest::newRow("negative length") << le32(-8) << S::Invalid << 0;
    QTest::newRow("empty payload") << le32(4) << S::Complete << 4;
    // 7 of the announced 9 bytes are there.
    QTest::newRow("partial payload") << le32(9) + "abc" << S::NeedMore << 0;
    QTest::newRow("whole payload") << le32(7) + "abc" << S::Complete << 7;
    // Ten bytes are given, but only the first frame's 5 are reported.
    QTest::newRow("more than one frame") << le32(5) + "a" + le32(5) + "b" << S::Complete << 5;
    // The maximum itself is still allowed, so this frame is merely unfinished; one byte more, in
    // the next row, is invalid.
    QTest::newRow("at the maximum, partial") << le32(WebLinkFrame::kMaxFrameBytes) + "x" << S::NeedMore << 0;
    QTest::newRow("over the maximum") << le32(WebLinkFrame::kMaxFrameBytes + 1) << S::Invalid << 0;
    QTest::newRow("int32 max") << le32(0x7fffffff) << S::Invalid << 0;
}

void tst_WebFrame::inspect()
{
    QFETCH(QByteArray, bytes);
    QFETCH(WebLinkFrame::CutStatus, status);
    QFETCH(int, frameBytes);
    const WebLinkFrame::Cut cut = WebLinkFrame::inspect(bytes.constData(), bytes.size());
    QCOMPARE(cut.status, status);
    if (status == WebLinkFrame::CutStatus::Complete)
        QCOMPARE(cut.frameBytes, frameBytes);
}

void tst_WebFrame::drain_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QByteArray>("rest");
    QTest::addColumn<bool>("invalid");

    // The cut third frame is its four length bytes and the letter t; they must stay in the buffer
    // untouched.
    QTest::newRow("two and a half") << frame("one") + frame("two") + frame("three").left(5)
                                    << QStringList{"one", "two"} << frame("three").left(5) << false;
    QTest::newRow("empty payload") << frame("") << QStringList{""} << QByteArray() << false;
    // The text stops at the NUL, yet all five payload bytes are consumed.
    QTest::newRow("NUL ends the text") << frame(QByteArray("ab\0cd", 5)) << QStringList{"ab"}
                                       << QByteArray() << false;
    QTest::newRow("utf-8") << frame(QStringLiteral(u"深圳").toUtf8())
                           << QStringList{QStringLiteral(u"深圳")} << QByteArray() << false;
    QTest::newRow("header only") << QByteArray("\x08\0", 2) << QStringList{} << QByteArray("\x08\0", 2)
                                 << false;
    // Frames before a bad length are still delivered; from there on everything is dropped, as the
    // next frame's start can no longer be known.
    QTest::newRow("good then bad length") << frame("ok") + le32(2) + "zz" << QStringList{"ok"}
                                          << QByteArray() << true;
    QTest::newRow("over the maximum") << le32(WebLinkFrame::kMaxFrameBytes + 4) + "x" << QStringList{}
                                      << QByteArray() << true;
}

void tst_WebFrame::drain()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, texts);
    QFETCH(QByteArray, rest);
    QFETCH(bool, invalid);
    WebLinkFrame::DrainResult result;
    // drainAll() works on the fetched copy, so bytes holds the remainder afterwards.
    QCOMPARE(drainAll(bytes, &result), texts);
    QCOMPARE(bytes, rest);
    QCOMPARE(result == WebLinkFrame::DrainResult::Invalid, invalid);
}

void tst_WebFrame::buildWritesLengthThenUtf8()
{
    // The letter takes one byte and the Chinese character three, so the length is 4 + 4 = 8: bytes
    // are counted, not characters.
    QCOMPARE(WebLinkFrame::build(QStringLiteral(u"a深")), le32(4 + 4) + QStringLiteral(u"a深").toUtf8());
    QCOMPARE(WebLinkFrame::build(QString()), le32(4));
}

void tst_WebFrame::buildRefusesTooLong()
{
    // The maximum covers the length field too, which leaves 4 bytes less for text; one more
    // character gives an empty result.
    const QString fits(WebLinkFrame::kMaxFrameBytes - 4, QLatin1Char('x'));
    QCOMPARE(WebLinkFrame::build(fits).size(), WebLinkFrame::kMaxFrameBytes);
    QVERIFY(WebLinkFrame::build(fits + QLatin1Char('x')).isEmpty());
}

void tst_WebFrame::randomStreamCutAtRandomPoints()
{
    // The fixed seed makes each run use the same texts and cuts.
    QRandomGenerator random(20261218);
    QStringList sent;
    QByteArray stream;
    for (int i = 0; i < 500; ++i) {
        // The multi-byte characters let cuts fall inside a character as well as inside a length.
        const QString text = QStringLiteral(u"消息 %1 ").arg(i)
                             + QString(static_cast<int>(random.bounded(200)), QLatin1Char('z'));
        sent.append(text);
        stream += frame(text.toUtf8());
    }
    QByteArray buffer;
    QStringList received;
    int at = 0;
    while (at < stream.size()) {
        // Pieces of 1 to 300 bytes; mid() shortens the last one at the end of the stream.
        const int piece = 1 + static_cast<int>(random.bounded(300));
        buffer += stream.mid(at, piece);
        at += piece;
        received += drainAll(buffer);
    }
    QCOMPARE(received, sent);
    QVERIFY(buffer.isEmpty());

    // One byte at a time as well.
    received.clear();
    for (int i = 0; i < 3000 && i < stream.size(); ++i) {
        buffer.append(stream.at(i));
        received += drainAll(buffer);
    }
    QVERIFY(!received.isEmpty());
    // The 3000 bytes may end inside a frame, so only the texts received so far are compared, with
    // the front of the list.
    QCOMPARE(received, sent.mid(0, received.size()));
}

// A receiver that returns false ends the draining after the first text, and the frames behind it
// are dropped, not kept for later.
void tst_WebFrame::receiverStopEmptiesBuffer()
{
    QByteArray buffer = frame("a") + frame("b") + frame("c");
    QStringList got;
    const auto result = WebLinkFrame::drain(buffer, [&](const QString &text) {
        got.append(text);
        return false;
    });
    QCOMPARE(result, WebLinkFrame::DrainResult::Stopped);
    QCOMPARE(got, QStringList{"a"});
    QVERIFY(buffer.isEmpty());
}

void tst_WebFrame::manySmallFramesInOneRead_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("10k") << 10000;
    QTest::newRow("100k") << 100000;
}

void tst_WebFrame::manySmallFramesInOneRead()
{
    QFETCH(int, count);
    QByteArray buffer;
    // The longest frame here is 4 + 5 = 9 bytes, for 99999, so the buffer does not grow while it
    // is filled.
    buffer.reserve(count * 16);
    for (int i = 0; i < count; ++i)
        buffer += frame(QByteArray::number(i));
    // Four length bytes and the letters pa, which must still be there at the end.
    buffer += frame("partial").left(6);

    QElapsedTimer timer;
    timer.start();
    int expected = 0;
    bool inOrder = true;
    // Checks the order with a plain flag and counts the frames in the same pass, which keeps the
    // work per frame small while the timer runs.
    WebLinkFrame::drain(buffer, [&](const QString &text) {
        inOrder = inOrder && text == QString::number(expected);
        ++expected;
        return true;
    });
    // Cutting one frame at a time off the front would move the whole buffer
    // per frame and take minutes at 100k; walking an offset takes milliseconds.
    QVERIFY2(timer.elapsed() < 10000, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(inOrder);
    QCOMPARE(expected, count);
    QCOMPARE(buffer, frame("partial").left(6));
}

QTEST_APPLESS_MAIN(tst_WebFrame)
#include "tst_webframe.moc"
