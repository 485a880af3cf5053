// The chat's file transfer against the sample quote server's HTTP side: what
// is uploaded is kept in the server's folder under a name of its own and
// comes back byte for byte from the download route, whatever the file is
// called.
#include "imhttprequest/imhttprequest.h"
#include "quotepeerprocess.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Each wait for a server reply gives up after 15 seconds; a reply that comes sooner ends the wait
// at once.
constexpr int kEventTimeoutMs = 15000;
}

class tst_SampleChatFiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void roundTrip_data();
    void roundTrip();

private:
    // Declared before m_peer so that it is destroyed after it: the folder the server keeps uploads
    // in lies inside this directory.
    QTemporaryDir m_dir;
    QuotePeerProcess m_peer;
};

void tst_SampleChatFiles::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY2(m_peer.start({QStringLiteral("--web"), QStringLiteral(VORN_SOURCE_DIR "/tests/peers/sample_web.json"),
                           QStringLiteral("--files"), m_dir.filePath(QStringLiteral("kept"))}),
             qPrintable(m_peer.errorString()));
    // Both addresses below are built from this port, so without one there is nothing to send
    // requests to.
    QVERIFY(m_peer.httpPort() > 0);
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(m_peer.httpPort());
    IMHttpRequest::instance()->setAddress(base + QStringLiteral("/upload"), base + QStringLiteral("/download"));
}

void tst_SampleChatFiles::roundTrip_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("bytes");
    // The length is given because the header holds zero bytes; without it the array would end
    // after six bytes. The loop then appends i * 7 modulo 256, which runs through all 256 byte
    // values 16 times, zeros and line ends included.
    QByteArray wav("RIFF\x24\x10\0\0WAVEfmt ", 16);
    for (int i = 0; i < 4096; ++i)
        wav += char((i * 7) % 256);
    // This signature holds both CR LF and a lone LF, so a text-mode conversion anywhere on the way
    // would change the bytes.
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    png += QByteArray(3000, '\x5a');
    QTest::newRow("voice") << "voice 1.wav" << 3 << wav;
    QTest::newRow("picture") << "photo.png" << 12 << png;
    QTest::newRow("Chinese name") << QStringLiteral("图片.jpg") << 12 << QByteArray("\xff\xd8\xff\xe0jpeg", 8);
}

void tst_SampleChatFiles::roundTrip()
{
    QFETCH(QString, name);
    QFETCH(int, type);
    QFETCH(QByteArray, bytes);
    // Each row works in a folder of its own, so "Chinese name" uses out-Chinese_name and cannot
    // meet files of another row.
    const QString local = m_dir.filePath(QStringLiteral("out-") + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_'));
    QVERIFY(QDir().mkpath(local));
    const QString file = local + QLatin1Char('/') + name;
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();

    QList<FileUpLoadServerResponese> uploads;
    FileUpLoadServerRequest up;
    up.type = type;
    up.uid = 10001;
    up.touid = "9002";
    up.localFile = file.toStdString();
    // The callback fills the list while the wait below runs the event loop. A list also shows a
    // second reply, which a single variable would hide.
    IMHttpRequest::instance()->sendUpDatasToServerRequest(
        up, [&uploads](unsigned int, const FileUpLoadServerResponese &r) { uploads << r; });
    QTRY_COMPARE_WITH_TIMEOUT(uploads.size(), 1, kEventTimeoutMs);
    QCOMPARE(uploads[0].code, 0);
    const QString remote = QString::fromStdString(uploads[0].remotePath);
    QVERIFY2(remote.startsWith(QLatin1String(IMHttpRequest::kServerStorePrefix)), qPrintable(remote));

    // Kept inside the server's folder, under a plain name.
    const QStringList kept = QDir(m_dir.filePath(QStringLiteral("kept"))).entryList(QDir::Files);
    // The part after the last slash is the stored name. The listing holds just the files directly
    // in the folder, so a file put in a subfolder would not be found.
    const QString stored = remote.section(QLatin1Char('/'), -1);
    QVERIFY2(kept.contains(stored), qPrintable(kept.join(QLatin1Char(' '))));

    QList<FileDownloadFromServerResponese> downloads;
    FileDownloadFromServerRequest down;
    down.type = type;
    down.isSmall = true;
    down.remotePath = remote.toStdString();
    down.saveDir = QDir(local).filePath(QStringLiteral("back")).toStdString();
    // The target folder is made before the request goes out, apart from the uploaded original, so
    // the file read back cannot be the local source.
    QVERIFY(QDir().mkpath(QString::fromStdString(down.saveDir)));
    IMHttpRequest::instance()->sendDownloadFromServerRequest(
        down, [&downloads](unsigned int, const FileDownloadFromServerResponese &r) { downloads << r; });
    QTRY_COMPARE_WITH_TIMEOUT(downloads.size(), 1, kEventTimeoutMs);
    QCOMPARE(downloads[0].code, 0);
    QFile back(QString::fromStdString(downloads[0].localFile));
    QVERIFY(back.open(QIODevice::ReadOnly));
    QCOMPARE(back.readAll(), bytes);
}

QTEST_MAIN(tst_SampleChatFiles)
#include "tst_samplechatfiles.moc"
