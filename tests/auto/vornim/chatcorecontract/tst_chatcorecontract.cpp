// What the message display and the conversation rely on from the chat core,
// where the core's own tests do not already pin it down.

#include "helpers/imhelpers.h"
#include "imhttprequest/imhttprequest.h"
#include "pythonpeer.h"
#include "send/msgsendhelper.h"

#include <QtTest>

namespace {
// Checks how large the chat core makes a thumbnail and what a failed upload hands to the send
// callback. A Python file server started in initTestCase answers the uploads, and the last part of
// the upload address picks the kind of failure. The picture saved there is the file being sent, so
// the upload test needs both the server and the picture in place.
constexpr int kEventTimeoutMs = 10000;
}

class TstChatCoreContract : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void thumbnailBox_data();
    void thumbnailBox();
    void singleUploadFailure_data();
    void singleUploadFailure();

private:
    QTemporaryDir m_dir;
    QProcess m_fileServer;
    quint16 m_filePort = 0;
    QString m_imagePath;
};

void TstChatCoreContract::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_imagePath = m_dir.filePath(QStringLiteral("pic.png"));
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    QVERIFY(picture.save(m_imagePath));
    const QString served = m_dir.filePath(QStringLiteral("served"));
    QVERIFY(QDir().mkpath(served));
    // start() yields the port the peer listens on; 0 is taken as failure below. The upload test
    // builds its addresses from this port.
    m_filePort = PythonPeer::start(m_fileServer, QStringLiteral(VORN_SOURCE_DIR "/tests/peers/chat_file_server.py"),
                                   {QStringLiteral("--folder"), served});
    QVERIFY(m_filePort != 0);
}

void TstChatCoreContract::cleanupTestCase()
{
    PythonPeer::stop(m_fileServer);
}

void TstChatCoreContract::thumbnailBox_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QSize>("scaled");
    // A wide picture is brought to a width of 320: 640x480 is halved to 320x240. The tall row
    // mirrors this with a height of 320.
    QTest::newRow("wide") << QSize(640, 480) << QSize(320, 240);
    QTest::newRow("tall") << QSize(480, 640) << QSize(240, 320);
    // The square case tells the limits apart: 500x500 ends at 240x240, not 320x320, so the short
    // limit decides.
    QTest::newRow("square") << QSize(500, 500) << QSize(240, 240);
}

void TstChatCoreContract::thumbnailBox()
{
    QFETCH(QSize, size);
    QFETCH(QSize, scaled);
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::darkYellow);
    scaleImageToThumbnail(image);
    QCOMPARE(image.size(), scaled);
}

void TstChatCoreContract::singleUploadFailure_data()
{
    QTest::addColumn<QString>("route");
    QTest::newRow("HTTP 500") << QStringLiteral("http500");
    QTest::newRow("status code 500") << QStringLiteral("s500");
    QTest::newRow("not JSON") << QStringLiteral("notjson");
}

// One picture to one peer: the failed upload reaches the callback once, as
// result -1 with the fixed text, and the message keeps no remote address.
void TstChatCoreContract::singleUploadFailure()
{
    QFETCH(QString, route);
    // Only the upload address changes with the row, for instance ending in "http500"; the download
    // address is the same for all rows.
    IMHttpRequest::instance()->setAddress(QStringLiteral("http://127.0.0.1:%1/up/%2").arg(m_filePort).arg(route),
                                          QStringLiteral("http://127.0.0.1:%1/down/ok").arg(m_filePort));
    Imx::MsgSendHelper helper;
    MessageDef::Message message;
    message.dataType = 13;
    message.toId = 2002;
    message.content.image.localUrl = m_imagePath;
    int calls = 0;
    int code = 0;
    QString text;
    MessageDef::Message handed;
    const unsigned int id = helper.sendFileMsg(
        message, [&](unsigned int, const ProcessMsgResponse &response, const MessageDef::Message &m) {
            ++calls;
            code = response.err_code;
            text = QString::fromStdString(response.err_msg);
            handed = m;
        });
    QVERIFY(id != 0);
    QTRY_COMPARE_WITH_TIMEOUT(calls, 1, kEventTimeoutMs);
    // The wait above ends as soon as the count reaches 1. These 200 ms give a second callback time
    // to arrive, so that the comparison after them can catch it.
    QTest::qWait(200);
    QCOMPARE(calls, 1);
    QCOMPARE(code, -1);
    QCOMPARE(text, QStringLiteral("上传文件发生错误!"));
    // The message handed back still names its local file, while the remote address stays empty.
    QCOMPARE(handed.content.image.localUrl, m_imagePath);
    QVERIFY(handed.content.image.remoteUrl.isEmpty());
}

QTEST_MAIN(TstChatCoreContract)
#include "tst_chatcorecontract.moc"
