// Message bodies against protoc: our bytes read by protoc --decode_raw show
// the field numbers and wire types written out here by hand, and bodies that
// protoc --encode builds from the schema read back into the same fields.

#include "msgbody/msgbodycodec.h"

#include <QProcess>
#include <QtTest>

#include <functional>

namespace {

using Content = MessageDef::MessageContent;

// Returns what protoc printed even when it failed, so a caller must look at *ok. It is false when
// protoc does not start, takes longer than a minute, crashes or exits with a nonzero code.
QByteArray runProtoc(const QStringList &args, const QByteArray &input, bool *ok)
{
    QProcess protoc;
    protoc.start(QStringLiteral(VORN_PROTOC), args);
    *ok = protoc.waitForStarted(60000);
    if (!*ok)
        return {};
    protoc.write(input);
    // protoc reads its input up to end of file; without this close it would keep waiting and the
    // run would end in the timeout.
    protoc.closeWriteChannel();
    *ok = protoc.waitForFinished(60000) && protoc.exitStatus() == QProcess::NormalExit && protoc.exitCode() == 0;
    return protoc.readAllStandardOutput();
}

// No schema is passed, so the text shows just what the bytes hold: varints as decimal numbers,
// 32-bit and 64-bit fixed fields as hex of 8 or 16 digits. That lets the expected texts tell wire
// types apart.
QByteArray decodeRaw(const std::string &body, bool *ok)
{
    return runProtoc({QStringLiteral("--decode_raw")}, QByteArray::fromStdString(body), ok);
}

// The message name is given without its package, which is put in front here; text is in protobuf
// text format.
QByteArray encodeWithSchema(const QString &message, const QByteArray &text, bool *ok)
{
    return runProtoc({QStringLiteral("--proto_path=" VORN_IM_PROTO_DIR), QStringLiteral("--encode=IMClient.") + message,
                      QStringLiteral("im_msg_body.proto")},
                     text, ok);
}

} // namespace

using ContentCheck = std::function<bool(const Content &)>;
// QTest columns store their values as QVariant, so both types must be declared as metatypes, and
// outside the anonymous namespace because the macro specializes a Qt template.
Q_DECLARE_METATYPE(Content)
Q_DECLARE_METATYPE(ContentCheck)

class TstMsgBody : public QObject
{
    Q_OBJECT

private slots:
    void encodeIsReadByProtoc_data();
    void encodeIsReadByProtoc();
    void typesWithoutBodyEncodeNothing_data();
    void typesWithoutBodyEncodeNothing();
    void protocBodiesReadBack_data();
    void protocBodiesReadBack();
    void brokenBodiesLeaveContent_data();
    void brokenBodiesLeaveContent();
};

void TstMsgBody::encodeIsReadByProtoc_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<Content>("content");
    QTest::addColumn<QByteArray>("raw");
    // An empty hex means that the row checks protoc's reading alone and not the exact bytes.
    QTest::addColumn<QByteArray>("hex");

    // 0a is field 1 with wire type 2 and 00 is its length, so an empty text still makes a body of
    // two bytes.
    Content c;
    QTest::newRow("empty text keeps field 1") << 11 << c << QByteArray("1: \"\"\n") << QByteArray("0a00");

    c = Content();
    c.diagnosis.stockName = "/n";
    c.diagnosis.stockCode = "/c";
    // 12.34f has the bits 0x414570a4. On the wire that is the tag 1d (field 3, wire type 5)
    // followed by the bytes in little-endian order, a4 70 45 41.
    c.diagnosis.costPrice = 12.34f;
    c.diagnosis.positon = "/p";
    QTest::newRow("cost price is a 32-bit float")
        << 1 << c << QByteArray("1: \"/n\"\n2: \"/c\"\n3: 0x414570a4\n4: \"/p\"\n")
        << QByteArray("0a022f6e12022f631da47045412202") + QByteArray("/p").toHex();

    c = Content();
    c.voice.displayName = "/v";
    QTest::newRow("voice: empty local kept, empty remote left out, unknown duration all ones")
        << 12 << c << QByteArray("1: \"/v\"\n2: 4294967295\n3: \"\"\n") << QByteArray();
    // The row above took its own copy of c, so changing c here is harmless; the display name "/v"
    // carries over into this row.
    c.voice.remoteUrl = "/r";
    c.voice.duration = 7;
    QTest::newRow("voice with remote") << 12 << c << QByteArray("1: \"/v\"\n2: 7\n3: \"\"\n4: \"/r\"\n") << QByteArray();

    c = Content();
    c.image.displayName = "/i";
    c.image.localUrl = "/l";
    QTest::newRow("image: unknown sizes all ones")
        << 13 << c << QByteArray("1: \"/i\"\n2: 4294967295\n3: 4294967295\n4: \"/l\"\n") << QByteArray();

    // Field 2, the file length, is a 64-bit fixed value and prints as 16 hex digits, while the
    // other unknown numbers are varints that stop at 32 bits, 4294967295.
    c = Content();
    c.video.displayName = "/d";
    c.video.remoteUrl = "/r";
    QTest::newRow("video: unknown values all ones")
        << 14 << c
        << QByteArray("1: \"/d\"\n2: 0xffffffffffffffff\n3: 4294967295\n4: 4294967295\n5: 4294967295\n6: \"\"\n7: \"/r\"\n")
        << QByteArray();

    c = Content();
    c.file.displayName = "/f";
    c.file.localUrl = "/l";
    // A fresh file part does not start with an empty remote path but with the single character
    // U+0003, so it has to be cleared to reach the empty case.
    c.file.remoteUrl.clear();
    c.file.fileLength = -1;
    QTest::newRow("file: unknown length and empty remote left out")
        << 15 << c << QByteArray("1: \"/f\"\n2: \"/l\"\n") << QByteArray("0a022f6612022f6c");
    // 0 is a known length, unlike -1, and has to be sent. 21 is the tag of field 4 with wire type
    // 1, and eight zero bytes follow.
    c.file.fileLength = 0;
    QTest::newRow("file of length 0 keeps field 4")
        << 15 << c << QByteArray("1: \"/f\"\n2: \"/l\"\n4: 0x0000000000000000\n")
        << QByteArray("0a022f6612022f6c210000000000000000");
}

void TstMsgBody::encodeIsReadByProtoc()
{
    QFETCH(int, type);
    QFETCH(Content, content);
    QFETCH(QByteArray, raw);
    QFETCH(QByteArray, hex);

    std::string body;
    QVERIFY(Imx::encodeMsgBody(content, type, &body));
    bool ok = false;
    // If protoc rejects the body, this comparison fails first and shows what was printed; the
    // check of ok then catches a failing exit that came with the right text.
    QCOMPARE(decodeRaw(body, &ok), raw);
    QVERIFY(ok);
    if (!hex.isEmpty())
        QCOMPARE(QByteArray::fromStdString(body).toHex(), hex);

    // What we write we read back, unknown values included. A fresh file part
    // holds placeholder texts that a body without them leaves in place.
    Content back;
    back.file.remoteUrl.clear();
    QVERIFY(decodeMsgBody(back, body, type));
    std::string again;
    QVERIFY(Imx::encodeMsgBody(back, type, &again));
    // Comparing the bytes of a second encoding covers the written fields without comparing Content
    // objects. A duration of 4294967295, for instance, is read as -1 and must be written as
    // 4294967295 again.
    QCOMPARE(QByteArray::fromStdString(again).toHex(), QByteArray::fromStdString(body).toHex());
}

void TstMsgBody::typesWithoutBodyEncodeNothing_data()
{
    QTest::addColumn<int>("type");
    // The types with a body in these tests are 1 and 11 to 15. The list takes the neighbours on
    // both sides of them, 0, 2, 10 and 16, and a few values further off.
    for (int type : {0, 2, 3, 10, 16, 17, -1})
        QTest::addRow("type %d", type) << type;
}

void TstMsgBody::typesWithoutBodyEncodeNothing()
{
    QFETCH(int, type);
    // Starts non-empty to prove that a refused type clears the output instead of leaving old bytes
    // for the caller to send.
    std::string body = "stale";
    QVERIFY(!Imx::encodeMsgBody(Content(), type, &body));
    QVERIFY(body.empty());
    Content content;
    content.text = "kept";
    // These three bytes are a well-formed text body, field 1 holding "x", so the type is the
    // reason for the refusal and not the bytes.
    QVERIFY(!decodeMsgBody(content, std::string("\x0a\x01x", 3), type));
    QCOMPARE(content.text, QStringLiteral("kept"));
}

void TstMsgBody::protocBodiesReadBack_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<ContentCheck>("check");

    QTest::newRow("text")
        << "TextMessage" << 11 << QByteArray("content: \"你好 world\"")
        << ContentCheck([](const Content &c) { return c.text == QStringLiteral("你好 world"); });
    // Sizes that the sender leaves out are read as 0, which differs from the all ones that our own
    // encoder writes for an unknown size.
    QTest::newRow("image without remote: sizes 0, thumbnail empty")
        << "ImageMessage" << 13 << QByteArray("displayName: \"图.png\" localUrl: \"/tmp/a.png\"")
        << ContentCheck([](const Content &c) {
               return c.image.displayName == QStringLiteral("图.png") && c.image.localUrl == "/tmp/a.png"
                   && c.image.width == 0 && c.image.height == 0 && c.image.remoteUrl.isEmpty()
                   && c.image.thumbnailRemotePath.isEmpty();
           });
    // The body has no thumbnail field of its own here: the decoder puts the remote path into both
    // members, and the row above shows both empty without one.
    QTest::newRow("image with remote sets the thumbnail path")
        << "ImageMessage" << 13
        << QByteArray("displayName: \"a\" width: 640 height: 480 localUrl: \"\" remoteUrl: \"group1/M00/a.png\"")
        << ContentCheck([](const Content &c) {
               return c.image.width == 640 && c.image.height == 480 && c.image.remoteUrl == "group1/M00/a.png"
                   && c.image.thumbnailRemotePath == "group1/M00/a.png";
           });
    // A peer's voice length is clamped where it is read: the bubble grows by
    // a pixel per second, and all ones means the sender did not know it.
    const auto voiceOf = [](const char *duration) {
        // The duration is passed as text, so values above the int range reach protoc unchanged.
        return QByteArray("displayName: \"v\" duration: ") + duration + QByteArray(" localUrl: \"\"");
    };
    // seconds is captured by value because the check runs later, from the data table, when this
    // function has returned.
    const auto voiceSeconds = [](int seconds) {
        return ContentCheck([seconds](const Content &c) { return c.voice.duration == seconds; });
    };
    QTest::newRow("voice of 5 s") << "VoiceMessage" << 12 << voiceOf("5") << voiceSeconds(5);
    QTest::newRow("voice of 60 s") << "VoiceMessage" << 12 << voiceOf("60") << voiceSeconds(60);
    QTest::newRow("voice of 61 s") << "VoiceMessage" << 12 << voiceOf("61") << voiceSeconds(60);
    QTest::newRow("voice near the int limit") << "VoiceMessage" << 12 << voiceOf("2147483535") << voiceSeconds(60);
    // As a signed int this value would be negative and slip under an upper limit of 60, so the
    // result of 60 needs the limit applied to the unsigned value.
    QTest::newRow("voice of 2^31 s") << "VoiceMessage" << 12 << voiceOf("2147483648") << voiceSeconds(60);
    // Read as signed this would be -2. Just the exact all-ones value stands for unknown; its
    // neighbour is an ordinary, too long duration.
    QTest::newRow("voice one below all ones") << "VoiceMessage" << 12 << voiceOf("4294967294") << voiceSeconds(60);
    QTest::newRow("voice of unknown length") << "VoiceMessage" << 12 << voiceOf("4294967295") << voiceSeconds(-1);
    // 5000000000 does not fit in 32 bits, so a length cut to an int anywhere on the way would fail
    // this row.
    QTest::newRow("video")
        << "VideoMessage" << 14
        << QByteArray("displayName: \"v.mp4\" fileLength: 5000000000 duration: 12 width: 1280 heigh: 720 localUrl: \"\" "
                      "remoteUrl: \"r\"")
        << ContentCheck([](const Content &c) {
               return c.video.fileLength == 5000000000LL && c.video.duration == 12 && c.video.width == 1280
                   && c.video.heigh == 720 && c.video.remoteUrl == "r";
           });
    // Fields missing from the body leave the members of a fresh Content as they were: a length of
    // -1 and the U+0003 placeholder as remote path.
    QTest::newRow("file without length keeps the not-set length")
        << "FileMessage" << 15 << QByteArray("displayName: \"d.pdf\" localUrl: \"\"")
        << ContentCheck([](const Content &c) {
               return c.file.displayName == "d.pdf" && c.file.localUrl.isEmpty() && c.file.fileLength == -1
                   && c.file.remoteUrl == QString(QChar(0x0003));
           });
    QTest::newRow("diagnosis")
        << "DiagnosticMessage" << 1
        << QByteArray("stockName: \"浦发银行\" stockCode: \"sh600000\" costPrice: 12.34 positon: \"半仓\"")
        << ContentCheck([](const Content &c) {
               return c.diagnosis.stockName == QStringLiteral("浦发银行") && c.diagnosis.stockCode == "sh600000"
                   && c.diagnosis.costPrice == 12.34f && c.diagnosis.positon == QStringLiteral("半仓");
           });
}

void TstMsgBody::protocBodiesReadBack()
{
    QFETCH(QString, message);
    QFETCH(int, type);
    QFETCH(QByteArray, text);
    QFETCH(ContentCheck, check);

    bool ok = false;
    const QByteArray body = encodeWithSchema(message, text, &ok);
    QVERIFY(ok);
    // Must be a fresh object for each row, since some checks look at the defaults that decoding
    // leaves in place.
    Content content;
    QVERIFY(decodeMsgBody(content, body.toStdString(), type));
    QVERIFY(check(content));
}

void TstMsgBody::brokenBodiesLeaveContent_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("hex");

    QTest::newRow("text without content") << 11 << QByteArray("");
    // The length byte promises 5 bytes but just 3 follow, 61 62 63.
    QTest::newRow("text truncated") << 11 << QByteArray("0a05616263");
    // Holds field 1, "a", and ends there. The name is readable, so a decoder that stored fields as
    // it went would already have changed the content.
    QTest::newRow("voice without duration") << 12 << QByteArray("0a0161");
    // Each ff has the varint continuation bit set, so the first tag never ends.
    QTest::newRow("image garbage") << 13 << QByteArray("ffffffff");
    // After the name comes field 2 as eight zero bytes, a valid length of 0; field 3, the
    // duration, is missing.
    QTest::newRow("video without duration") << 14 << QByteArray("0a0161110000000000000000");
    QTest::newRow("file without name") << 15 << QByteArray("12012f");
    // Name "a", code "k" and the price 12.34 are complete, and field 4 alone is missing.
    QTest::newRow("diagnosis without positon") << 1 << QByteArray("0a016112016b1da4704541");
}

// Decoding is all or nothing: a body that fails at its last field must not leave the earlier ones
// behind. Every part is marked with "kept", so writing a name into the wrong part would show as
// well.
void TstMsgBody::brokenBodiesLeaveContent()
{
    QFETCH(int, type);
    QFETCH(QByteArray, hex);

    Content content;
    content.text = "kept";
    content.voice.displayName = "kept";
    content.image.displayName = "kept";
    content.video.displayName = "kept";
    content.file.displayName = "kept";
    content.diagnosis.stockName = "kept";
    QVERIFY(!decodeMsgBody(content, QByteArray::fromHex(hex).toStdString(), type));
    QCOMPARE(content.text, QStringLiteral("kept"));
    QCOMPARE(content.voice.displayName, QStringLiteral("kept"));
    QCOMPARE(content.image.displayName, QStringLiteral("kept"));
    QCOMPARE(content.video.displayName, QStringLiteral("kept"));
    QCOMPARE(content.file.displayName, QStringLiteral("kept"));
    QCOMPARE(content.diagnosis.stockName, QStringLiteral("kept"));
}

QTEST_GUILESS_MAIN(TstMsgBody)
#include "tst_msgbody.moc"
