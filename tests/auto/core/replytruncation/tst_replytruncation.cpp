/*
 * Checks when replyBodyTruncated takes a received body for cut short. Each row gives the headers
 * of a made-up reply and a byte count, and no network is involved. A body counts as truncated only
 * when a readable Content-Length announces more bytes than arrived and the content is not
 * compressed.
 */
#include "httpclient/replytruncation.h"

#include <QNetworkReply>
#include <QtTest>

namespace {

// A reply carrying only headers, as the network layer hands them over.
class HeaderOnlyReply : public QNetworkReply
{
public:
    // A null array leaves the header out altogether, which is how the rows without a length or an
    // encoding are made.
    HeaderOnlyReply(const QByteArray &contentLength, const QByteArray &encoding)
    {
        if (!contentLength.isNull())
            setRawHeader("Content-Length", contentLength);
        if (!encoding.isNull())
            setRawHeader("Content-Encoding", encoding);
        open(QIODevice::ReadOnly);
    }
    void abort() override {}

protected:
    // There is no body to read: the function under test gets the byte count as an argument.
    qint64 readData(char *, qint64) override { return -1; }
};

} // namespace

class tst_ReplyTruncation : public QObject
{
    Q_OBJECT

private slots:
    void bodyAgainstAnnouncedLength_data();
    void bodyAgainstAnnouncedLength();
};

void tst_ReplyTruncation::bodyAgainstAnnouncedLength_data()
{
    QTest::addColumn<QByteArray>("contentLength");
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<qint64>("bodyBytes");
    QTest::addColumn<bool>("truncated");

    QTest::newRow("complete") << QByteArray("200000") << QByteArray() << qint64(200000) << false;
    QTest::newRow("cut in half") << QByteArray("200000") << QByteArray() << qint64(100000) << true;
    QTest::newRow("empty body announced") << QByteArray("10") << QByteArray() << qint64(0) << true;
    QTest::newRow("no length") << QByteArray() << QByteArray() << qint64(5) << false;
    // A length that is not a number counts as no length, so even an empty body passes.
    QTest::newRow("unreadable length") << QByteArray("abc") << QByteArray() << qint64(0) << false;
    QTest::newRow("identity encoding") << QByteArray("10") << QByteArray("identity") << qint64(4) << true;
    // Decoded bytes of a compressed body are not comparable with its length.
    QTest::newRow("gzip") << QByteArray("10") << QByteArray("gzip") << qint64(4) << false;
    // Only a shortfall is truncation; 12 bytes against 10 announced are not.
    QTest::newRow("more than announced") << QByteArray("10") << QByteArray() << qint64(12) << false;
}

void tst_ReplyTruncation::bodyAgainstAnnouncedLength()
{
    QFETCH(QByteArray, contentLength);
    QFETCH(QByteArray, encoding);
    QFETCH(qint64, bodyBytes);
    QFETCH(bool, truncated);

    HeaderOnlyReply reply(contentLength, encoding);
    QCOMPARE(replyBodyTruncated(&reply, bodyBytes), truncated);
    // Without a reply there is no announced length, and the answer is false.
    QVERIFY(!replyBodyTruncated(nullptr, 0));
}

QTEST_GUILESS_MAIN(tst_ReplyTruncation)
#include "tst_replytruncation.moc"
