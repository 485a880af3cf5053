/*
 * Feeds byte streams to FrameCutter in many divisions and checks which frames its handler
 * receives. The expected bytes come from wire, which builds frames without the codec under test,
 * and describe turns both a built Frame and a received Pack_ into the same text so that the two
 * can be compared. Beyond plain cutting, the tests cover the sticky error state and reset, calls
 * made back into the cutter from its own handler, and who owns the bytes of a body that is kept
 * after feed returns.
 */
#include "clientsocket/framecutter.h"
#include "clientsocket/pack.h"

#include <QDataStream>
#include <QRandomGenerator>
#include <QtTest>

#include <cstring>
#include <string>

namespace {

// The test's own picture of a frame. The length is left to wire, which takes it as an argument, so
// a header can carry a length that does not match its body.
struct Frame
{
    quint32 length = 0;
    quint16 cmd = 0;
    quint8 flag = 1;
    quint8 connectType = 1;
    quint32 seq = 0;
    quint64 uid = 0;
    QByteArray body;
};

// Built with QDataStream, apart from the codec under test.
QByteArray wire(const Frame &f, quint32 length)
{
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    s.setByteOrder(QDataStream::BigEndian);
    // The fields make a header of 4 + 2 + 1 + 1 + 4 + 8 = 20 bytes. The body is appended to the
    // array directly, because streaming a QByteArray would put a length prefix in front of it.
    s << length << f.cmd << f.flag << f.connectType << f.seq << f.uid;
    out.append(f.body);
    return out;
}

QByteArray wire(const Frame &f)
{
    // The length on the wire counts the header too: the 10 bytes of "first body" give 30.
    return wire(f, quint32(20 + f.body.size()));
}

// As text, a frame can be recorded inside the handler and compared after the pack is gone. The hex
// form keeps zero bytes and unprintable bytes of the body visible.
QString describe(quint32 length, quint16 cmd, quint8 flag, quint8 type, quint32 seq, quint64 uid,
                 const QByteArray &body)
{
    return QStringLiteral("len=%1 cmd=%2 flag=%3 type=%4 seq=%5 uid=%6 body=%7")
        .arg(length)
        .arg(cmd)
        .arg(flag)
        .arg(type)
        .arg(seq)
        .arg(uid)
        .arg(QString::fromLatin1(body.toHex()));
}

QString describe(const Frame &f)
{
    return describe(quint32(20 + f.body.size()), f.cmd, f.flag, f.connectType, f.seq, f.uid, f.body);
}

// The body's bytes are read here, in code the address checker sees (not
// only inside Qt), so a body that points at freed memory is caught.
QString describe(const Pack_ &p)
{
    // The size is passed explicitly, as a body may contain zero bytes that would end a C string
    // early.
    const std::string bytes(p.body.constData(), size_t(p.body.size()));
    return describe(p.length, p.cmd, p.flag, p.connectType, p.seq, p.uid, QByteArray::fromStdString(bytes));
}

Frame frame(quint16 cmd, quint32 seq, const QByteArray &body, quint64 uid = 42)
{
    Frame f;
    f.cmd = cmd;
    f.seq = seq;
    f.uid = uid;
    f.body = body;
    return f;
}

// A header alone, 20 bytes with no body behind it, whatever length it claims.
QByteArray badHeader(quint32 length)
{
    return wire(frame(7, 9, {}), length);
}

} // namespace

using Chunks = QList<QByteArray>;

class tst_FrameCutter : public QObject
{
    Q_OBJECT

private slots:
    void heartBeatHeaderBytes();
    void cutsChunks_data();
    void cutsChunks();
    void randomStreamRoundTrip_data();
    void randomStreamRoundTrip();
    void resetStartsAfresh();
    void bytesFedFromInsideTheHandlerKeepTheirOrder();
    void resetFromInsideTheHandlerDropsTheRestOfTheChunk();
    void keptBodiesOutliveTheirChunks_data();
    void keptBodiesOutliveTheirChunks();
    void handlerReassigningTheChunkKeepsTheFrames();
    void keptSmallBodiesLeaveTheirReads_data();
    void keptSmallBodiesLeaveTheirReads();
    void frameAtTheSizeLimit_data();
    void frameAtTheSizeLimit();
};

void tst_FrameCutter::heartBeatHeaderBytes()
{
    // In wire order: length 0x14, which is 20, then cmd 0, flag 1, connect type 1, seq 3 and uid
    // 1.
    const QByteArray expected = QByteArray::fromHex("0000001400000101000000030000000000000001");
    Pack_ pack;
    pack.cmd = 0;
    pack.flag = 1;
    pack.connectType = 1;
    pack.seq = 3;
    pack.uid = 1;
    QCOMPARE(PackFormat::encodeHeader(pack, 20).toHex(), expected.toHex());

    Pack_ decoded;
    // The call passes no size, so the pointer must lead to a complete header of 20 bytes.
    PackFormat::decodeHeader(expected.constData(), decoded);
    QCOMPARE(describe(decoded), describe(frame(0, 3, {}, 1)));

    Pack_ fresh;
    QCOMPARE(fresh.flag, quint8(1));
    QCOMPARE(fresh.uid, ~quint64(0));
    QCOMPARE(fresh.connectType, PackFormat::quoteConnectType());
}

// Each row gives the chunks in the order they are fed, the frames expected from all of them
// together, and whether the stream ends in a protocol error.
void tst_FrameCutter::cutsChunks_data()
{
    QTest::addColumn<Chunks>("chunks");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("protocolError");

    const QByteArray heartBeat = QByteArray::fromHex("0000001400000101000000030000000000000001");
    QTest::newRow("heartbeat header") << Chunks{heartBeat} << QStringList{describe(frame(0, 3, {}, 1))} << false;

    const Frame a = frame(2001, 101, "first body");
    const Frame b = frame(2002, 102, QByteArray(300, 'b'));
    QTest::newRow("two frames in one chunk")
        << Chunks{wire(a) + wire(b)} << QStringList{describe(a), describe(b)} << false;

    const QByteArray aw = wire(a);
    // The first 7 bytes stop after the flag, the next 13 complete the header of 20, and the last
    // chunk brings the 10 body bytes.
    QTest::newRow("header split 7 + 13")
        << Chunks{aw.left(7), aw.mid(7, 13), aw.mid(20)} << QStringList{describe(a)} << false;
    QTest::newRow("header split 7 + 13 with body in second chunk")
        << Chunks{aw.left(7), aw.mid(7)} << QStringList{describe(a)} << false;

    const QByteArray bw = wire(b);
    // The frame is 320 bytes long: the first chunk holds the header and 100 body bytes, and the
    // other two hold 100 each.
    QTest::newRow("body over three chunks")
        << Chunks{bw.left(120), bw.mid(120, 100), bw.mid(220)} << QStringList{describe(b)} << false;
    // With 220 of 320 bytes present nothing is delivered, and waiting for the rest is not an
    // error.
    QTest::newRow("body incomplete")
        << Chunks{bw.left(120), bw.mid(120, 100)} << QStringList{} << false;

    // A length of exactly 20 is the smallest valid one. Such a frame is complete as soon as its
    // header is, without waiting for further bytes.
    const Frame headerOnly = frame(5, 0, {});
    QTest::newRow("header-only frame then another")
        << Chunks{wire(headerOnly) + wire(a)} << QStringList{describe(headerOnly), describe(a)} << false;

    const Frame c = frame(2003, 103, QByteArray(5000, 'c'));
    const QByteArray cw = wire(c);
    // The first chunk ends 11 bytes into the header of c, within its seq. The last one holds the
    // remaining 3009 bytes of c followed by a whole frame, so the cutter has to move from
    // collecting pieces back to cutting within the chunk.
    QTest::newRow("header and body over three chunks, frames whole on either side")
        << Chunks{wire(a) + cw.left(11), cw.mid(11, 2000), cw.mid(2011) + wire(b)}
        << QStringList{describe(a), describe(c), describe(b)} << false;
    const Frame oneBlock = frame(2004, 104, QByteArray("0123456789abcdef"));
    QTest::newRow("body of exactly one block") << Chunks{wire(oneBlock)} << QStringList{describe(oneBlock)} << false;
    QTest::newRow("empty bodies between frames in one chunk")
        << Chunks{wire(headerOnly) + wire(a) + wire(headerOnly) + wire(headerOnly) + wire(b)}
        << QStringList{describe(headerOnly), describe(a), describe(headerOnly), describe(headerOnly), describe(b)}
        << false;

    // The size of 5 is given because the literal starts with a zero byte and would otherwise be
    // read as an empty string.
    const Frame zeros = frame(3001, 7, QByteArray("\0\0x\0\0", 5) + QByteArray(40, '\0'));
    QTest::newRow("zero bytes in body") << Chunks{wire(zeros)} << QStringList{describe(zeros)} << false;

    QTest::newRow("length 0") << Chunks{badHeader(0)} << QStringList{} << true;
    // Three bytes do not yet make up the length field, so the error can only come with the second
    // chunk. The valid frame behind the bad header is not delivered.
    QTest::newRow("length 0 after pending bytes")
        << Chunks{badHeader(0).left(3), badHeader(0).mid(3) + wire(a)} << QStringList{} << true;
    // A length from 1 to 19 could not even hold the header it stands in.
    for (quint32 length = 1; length < 20; ++length)
        QTest::addRow("length %u", length) << Chunks{badHeader(length)} << QStringList{} << true;
    QTest::newRow("length above the maximum")
        << Chunks{badHeader(PackFormat::kMaxFrameSize + 1)} << QStringList{} << true;
    // Read as a signed 32-bit number this would be -1 and slip past a test against the upper limit
    // alone.
    QTest::newRow("length all ones") << Chunks{badHeader(0xFFFFFFFFu)} << QStringList{} << true;
    QTest::newRow("frames before a bad header are kept, those after are not")
        << Chunks{wire(a) + badHeader(19) + wire(b)} << QStringList{describe(a)} << true;
    // The limit itself is allowed: the header is accepted, and the cutter waits with neither a
    // frame nor an error.
    QTest::newRow("length at the maximum waits for its body")
        << Chunks{badHeader(PackFormat::kMaxFrameSize)} << QStringList{} << false;

    Frame odd = frame(0xFFFF, 0xFFFFFFFFu, "x", ~quint64(0));
    odd.flag = 0xFE;
    odd.connectType = 0x80;
    QTest::newRow("extreme header values are not checked") << Chunks{wire(odd)} << QStringList{describe(odd)} << false;
}

void tst_FrameCutter::cutsChunks()
{
    QFETCH(Chunks, chunks);
    QFETCH(QStringList, expected);
    QFETCH(bool, protocolError);

    QStringList got;
    FrameCutter cutter([&got](const Pack_ &pack) { got << describe(pack); });
    // Keeping the last result is enough, since a failed cutter goes on returning ProtocolError.
    FrameCutter::Result last = FrameCutter::Result::Ok;
    for (const QByteArray &chunk : chunks)
        last = cutter.feed(chunk);
    QCOMPARE(got, expected);
    QCOMPARE(last == FrameCutter::Result::ProtocolError, protocolError);
    QCOMPARE(cutter.failed(), protocolError);
    if (protocolError) {
        QVERIFY(!cutter.errorString().isEmpty());
        // Once failed, nothing more is cut until the connection starts over.
        QCOMPARE(cutter.feed(wire(frame(1, 1, "late"))), FrameCutter::Result::ProtocolError);
        QCOMPARE(got, expected);
    }
}

void tst_FrameCutter::randomStreamRoundTrip_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("maxChunk");
    // With a maximum of 1 each chunk is a single byte, so every header and every body that is not
    // empty arrives in pieces.
    QTest::newRow("1-byte chunks") << 11u << 1;
    QTest::newRow("small chunks") << 12u << 23;
    QTest::newRow("mixed chunks") << 13u << 5000;
    QTest::newRow("large chunks") << 14u << 70000;
}

void tst_FrameCutter::randomStreamRoundTrip()
{
    QFETCH(quint32, seed);
    QFETCH(int, maxChunk);
    QRandomGenerator rng(seed);

    QByteArray stream;
    QStringList expected;
    for (int i = 0; i < 400; ++i) {
        // One frame in eight is given an empty body on purpose. The others have up to 3999 bytes.
        const int size = rng.bounded(8) == 0 ? 0 : rng.bounded(4000);
        QByteArray body(size, Qt::Uninitialized);
        for (char &c : body)
            c = char(rng.bounded(256));
        const Frame f = frame(quint16(rng.bounded(65536)), rng.generate(), body, rng.generate64());
        stream += wire(f);
        expected << describe(f);
    }

    QStringList got;
    FrameCutter cutter([&got](const Pack_ &pack) { got << describe(pack); });
    int pos = 0;
    while (pos < stream.size()) {
        // bounded gives 0 to maxChunk - 1, so a chunk has at least one byte and the loop moves on;
        // qMin stops it at the end of the stream.
        const int n = qMin(1 + int(rng.bounded(maxChunk)), stream.size() - pos);
        QCOMPARE(cutter.feed(stream.constData() + pos, n), FrameCutter::Result::Ok);
        pos += n;
    }
    QCOMPARE(got.size(), expected.size());
    QCOMPARE(got, expected);
}

void tst_FrameCutter::resetStartsAfresh()
{
    QStringList got;
    FrameCutter cutter([&got](const Pack_ &pack) { got << describe(pack); });
    const Frame a = frame(9, 1, "abc");
    // A frame cut short by a lost connection is dropped with the reset.
    cutter.feed(wire(frame(8, 1, "never finished")).left(25));
    // The cut leaves 25 of 34 bytes. Without the reset, the first 9 bytes of the next frame would
    // be taken as the end of this one.
    cutter.reset();
    QCOMPARE(cutter.feed(wire(a)), FrameCutter::Result::Ok);
    // A length below 20 puts the cutter into its failed state, which the following reset has to
    // clear before frames are cut again.
    cutter.feed(badHeader(3));
    QVERIFY(cutter.failed());
    cutter.reset();
    QVERIFY(!cutter.failed());
    QCOMPARE(cutter.feed(wire(a)), FrameCutter::Result::Ok);
    QCOMPARE(got, (QStringList{describe(a), describe(a)}));
}

void tst_FrameCutter::bytesFedFromInsideTheHandlerKeepTheirOrder()
{
    const Frame a = frame(1, 1, "a"), b = frame(2, 2, "bb"), c = frame(3, 3, "ccc");
    const QByteArray late = wire(c);
    QStringList got;
    FrameCutter cutter;
    bool fedLate = false;
    // The handler is set after construction because it calls the cutter it belongs to.
    cutter.setHandler([&](const Pack_ &pack) {
        got << describe(pack);
        // Without this guard each delivered frame would feed another one and the stream would
        // never end.
        if (!fedLate) {
            fedLate = true;
            // At this point b is still uncut in the outer chunk. Cutting the new bytes at once
            // would give a, c, b; they have to wait until the outer chunk is used up.
            cutter.feed(late);
        }
    });
    QCOMPARE(cutter.feed(wire(a) + wire(b)), FrameCutter::Result::Ok);
    QCOMPARE(got, (QStringList{describe(a), describe(b), describe(c)}));
}

void tst_FrameCutter::resetFromInsideTheHandlerDropsTheRestOfTheChunk()
{
    const Frame a = frame(1, 1, "a"), b = frame(2, 2, "bb");
    QStringList got;
    FrameCutter cutter;
    cutter.setHandler([&](const Pack_ &pack) {
        got << describe(pack);
        cutter.reset();
    });
    // The reset discards b and the 5 bytes after it, and the outer feed still reports Ok because
    // dropping them is not a protocol error.
    QCOMPARE(cutter.feed(wire(a) + wire(b) + wire(b).left(5)), FrameCutter::Result::Ok);
    QCOMPARE(got, QStringList{describe(a)});
    // If those 5 stray bytes had been kept, they would be read as the start of this frame's header
    // and b would not come out.
    QCOMPARE(cutter.feed(wire(b)), FrameCutter::Result::Ok);
    QCOMPARE(got, (QStringList{describe(a), describe(b)}));
}

void tst_FrameCutter::keptBodiesOutliveTheirChunks_data()
{
    QTest::addColumn<int>("maxChunk");
    QTest::addColumn<bool>("rawChunks");
    // A frame is at most 3019 bytes, so chunks of up to 20000 usually hold several whole ones,
    // whereas chunks of up to 300 split most of them.
    QTest::newRow("frames mostly whole in their chunk") << 20000 << false;
    QTest::newRow("frames mostly across chunks") << 300 << false;
    QTest::newRow("chunks that only point at the caller's bytes") << 20000 << true;
}

// Copies of frames that the handler keeps (a queued signal, a list) are
// read after the chunk they came in has been freed and its memory reused,
// and after the cutter itself is gone.
void tst_FrameCutter::keptBodiesOutliveTheirChunks()
{
    QFETCH(int, maxChunk);
    QFETCH(bool, rawChunks);
    QRandomGenerator rng(21);
    QByteArray stream;
    QStringList expected;
    for (int i = 0; i < 200; ++i) {
        QByteArray body(rng.bounded(3000), Qt::Uninitialized);
        for (char &ch : body)
            ch = char(rng.bounded(256));
        const Frame f = frame(quint16(i), quint32(i), body);
        stream += wire(f);
        expected << describe(f);
    }
    QList<Pack_> kept;
    {
        // The handler copies the pack, and copying a QByteArray shares its bytes instead of
        // duplicating them. The cutter lives in this inner block only, so it is destroyed before
        // the copies are read.
        FrameCutter cutter([&kept](const Pack_ &pack) { kept << pack; });
        int pos = 0;
        while (pos < stream.size()) {
            const int n = qMin(1 + int(rng.bounded(maxChunk)), stream.size() - pos);
            QByteArray buffer = stream.mid(pos, n);
            if (rawChunks) {
                // fromRawData neither copies nor owns the bytes, so holding a reference to such an
                // array does not keep them alive. Bodies taken from it need a copy of their own
                // before feed returns.
                QCOMPARE(cutter.feed(QByteArray::fromRawData(buffer.constData(), buffer.size())),
                         FrameCutter::Result::Ok);
                // The caller reuses its buffer at once.
                buffer.fill('\xAA');
            } else {
                QCOMPARE(cutter.feed(buffer), FrameCutter::Result::Ok);
            }
            pos += n;
        }
    }
    // Memory of the freed chunks is handed out again before the copies are read.
    QList<QByteArray> reuse;
    // These blocks are as large as the largest chunk and carry a known pattern, which would show
    // up in any body still pointing at released memory.
    for (int i = 0; i < 100; ++i)
        reuse << QByteArray(20000, '\x55');
    QStringList got;
    for (const Pack_ &pack : qAsConst(kept))
        got << describe(pack);
    QCOMPARE(got, expected);
}

void tst_FrameCutter::handlerReassigningTheChunkKeepsTheFrames()
{
    const Frame a = frame(1, 1, QByteArray(100, 'a')), b = frame(2, 2, QByteArray(200, 'b'));
    QByteArray chunk = wire(a) + wire(b);
    QStringList got;
    // The assignment drops the caller's reference to the bytes being cut while b, the last 220 of
    // 340, is still to come. The cutter has to hold a reference of its own for as long as it is
    // cutting.
    FrameCutter cutter([&](const Pack_ &pack) {
        got << describe(pack);
        chunk = QByteArray(4000, 'x');
    });
    QCOMPARE(cutter.feed(chunk), FrameCutter::Result::Ok);
    QCOMPARE(got, (QStringList{describe(a), describe(b)}));
}

void tst_FrameCutter::keptSmallBodiesLeaveTheirReads_data()
{
    // A body of 44 bytes makes a frame of 64, so 64 frames fill 4096 bytes and 32768 frames fill 2
    // MB. In the last row each read is one frame of 3020 bytes.
    QTest::addColumn<int>("reads");
    QTest::addColumn<int>("framesPerRead");
    QTest::addColumn<int>("bodyBytes");
    // Reads after which the caller holds its buffer alone.
    QTest::addColumn<int>("firstFreeRead");

    // The first kept small body of each command shares its read; later
    // ones are copies.
    QTest::newRow("small bodies in 4 KB reads") << 40 << 64 << 44 << 1;
    // A read above the lending bound lends small bodies nothing.
    QTest::newRow("small bodies in a 2 MB read") << 2 << 32768 << 44 << 0;
    // A body that fills most of its read keeps sharing it.
    QTest::newRow("large bodies") << 10 << 1 << 3000 << 10;
}

// A handler that keeps every body (a queued signal, a list): the caller then
// reuses each read buffer in place, and the kept bodies stay as they came.
// A body small against its read does not keep the read from its caller.
void tst_FrameCutter::keptSmallBodiesLeaveTheirReads()
{
    QFETCH(int, reads);
    QFETCH(int, framesPerRead);
    QFETCH(int, bodyBytes);
    QFETCH(int, firstFreeRead);

    QList<Pack_> kept;
    FrameCutter cutter([&kept](const Pack_ &pack) { kept << pack; });
    QStringList expected;
    QList<bool> sharedAfterFeed;
    // Runs on across the reads, so a kept pack's seq alone tells which letter its body must be
    // filled with.
    quint32 seq = 0;
    for (int r = 0; r < reads; ++r) {
        QByteArray read;
        for (int f = 0; f < framesPerRead; ++f) {
            ++seq;
            // Two commands, as a handler keeps its pushes of both kinds.
            const Frame fr = frame(quint16(7 + seq % 2), seq, QByteArray(bodyBytes, char('a' + seq % 26)));
            read += wire(fr);
            // Only the first four frames and the last of each read get their full text; the others
            // get an empty entry and are checked by their body alone.
            if (f < 4 || f == framesPerRead - 1)
                expected << describe(fr);
            else
                expected << QString();
        }
        QCOMPARE(cutter.feed(read), FrameCutter::Result::Ok);
        // This has to be asked before data() is called, which detaches a shared buffer and would
        // make the answer false every time. If the buffer is not shared, the write below goes into
        // the very bytes that were fed, and a body still pointing there without a reference would
        // change.
        sharedAfterFeed << !read.isDetached();
        // The caller reads the next bytes into the same buffer.
        std::memset(read.data(), 0x5A, size_t(read.size()));
    }
    QCOMPARE(kept.size(), reads * framesPerRead);
    // Memory of the reads is handed out again before the bodies are read.
    QList<QByteArray> reuse;
    for (int i = 0; i < 64; ++i)
        reuse << QByteArray(4096, '\x55');
    for (int i = 0; i < kept.size(); ++i) {
        if (!expected.at(i).isEmpty())
            QCOMPARE(describe(kept.at(i)), expected.at(i));
        QCOMPARE(kept.at(i).body, QByteArray(bodyBytes, char('a' + kept.at(i).seq % 26)));
    }
    QList<bool> expectedShared;
    // With a first free read of 1 only read 0 is expected to stay shared; with 10 of 10 all do,
    // and with 0 none.
    for (int r = 0; r < reads; ++r)
        expectedShared << (r < firstFreeRead);
    QCOMPARE(sharedAfterFeed, expectedShared);
}

void tst_FrameCutter::frameAtTheSizeLimit_data()
{
    QTest::addColumn<int>("reads");
    QTest::newRow("in one read") << 1;
    QTest::newRow("over three reads") << 3;
}

void tst_FrameCutter::frameAtTheSizeLimit()
{
    QFETCH(int, reads);
    // Together with the 20 header bytes this makes the frame exactly as long as the limit allows.
    QByteArray body(int(PackFormat::kMaxFrameSize) - 20, 'm');
    // Different bytes at the two ends reveal a body that is shifted or cut short, which a uniform
    // fill would hide.
    body[0] = 'A';
    body[body.size() - 1] = 'Z';
    const Frame big = frame(3, 9, body);
    const Frame after = frame(4, 10, "after");
    const QByteArray stream = wire(big) + wire(after);
    body.clear();
    int frames = 0;
    bool bigMatches = false;
    QByteArray last;
    FrameCutter cutter([&](const Pack_ &pack) {
        if (++frames == 1) {
            // The fields are checked directly because the hex text of describe would be twice the
            // size of this body. Counting the filler accounts for every byte between the two end
            // marks.
            bigMatches = pack.length == PackFormat::kMaxFrameSize && pack.cmd == 3 && pack.seq == 9
                && pack.body.size() == int(PackFormat::kMaxFrameSize) - 20 && pack.body.startsWith("Am")
                && pack.body.endsWith("mZ") && pack.body.count('m') == pack.body.size() - 2;
        } else {
            last = pack.body;
        }
    });
    // Rounding up keeps the number of reads as asked: for one read the step exceeds the stream,
    // and mid stops at its end; for three, the last read is the shorter one.
    const int step = stream.size() / reads + 1;
    for (int pos = 0; pos < stream.size(); pos += step)
        QCOMPARE(cutter.feed(stream.mid(pos, step)), FrameCutter::Result::Ok);
    // The small frame behind the large one shows that cutting resumed at the right byte.
    QCOMPARE(frames, 2);
    QVERIFY(bigMatches);
    QCOMPARE(last, QByteArray("after"));
    QVERIFY(!cutter.failed());
}

QTEST_GUILESS_MAIN(tst_FrameCutter)
#include "tst_framecutter.moc"
