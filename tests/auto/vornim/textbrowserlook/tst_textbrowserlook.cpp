/*
 * Renders one scripted conversation in a real TextBrowser window and compares a screenshot of it
 * with a reference picture kept beside the sources. The test makes its own head icons, picture and
 * emoji in a temporary folder, sets up the browser, adds the messages, waits until the window has
 * stopped changing and then counts the pixels that differ. It is skipped when the tools of the X
 * session are missing. When the pictures differ too much, the temporary folder stays on disk, with
 * the screenshot in it.
 */
#include "immessagepage/textbrowser.h"

#include "settledpicture.h"
#include "xvfbsession.h"

#include <QDir>
#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QResource>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

using Imx::TextBrowser;

namespace {

// A fixed base time keeps the messages' times the same in each run. Message 1 is stamped 60
// seconds later, 1797580860.
constexpr unsigned int kTime = 1797580800;
constexpr qint64 kSelf = 1001;
constexpr qint64 kPeer = 2002;
constexpr double kFuzzPercent = 8.0;
// For the 600 by 1000 window this allows 6000 differing pixels.
constexpr double kMaxDifferingShare = 0.01;
const QSize kWindow(600, 1000);
const QString kReference = QStringLiteral(VORN_TEST_SOURCE_DIR "/data/conversation_600x1000.png");

// The fill covers the whole image, so none of the uninitialised memory of a new QImage reaches the
// saved file.
QImage square(const QColor &colour, const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, colour);
    gradient.setColorAt(1, colour.lighter(170));
    painter.fillRect(image.rect(), gradient);
    return image;
}

} // namespace

class TstTextBrowserLook : public QObject
{
    Q_OBJECT

private slots:
    void everyBodyType();
};

void TstTextBrowserLook::everyBodyType()
{
    const QStringList missing = XvfbSession::missingTools();
    if (!missing.isEmpty())
        QSKIP(qPrintable(QStringLiteral("missing: ") + missing.join(QLatin1Char(' '))));
    QVERIFY(QResource::registerResource(QStringLiteral(VORN_SKIN_RCC)));
    // Both spellings of the family lead to one font, since another font would change line breaks
    // and heights throughout the picture.
    for (const char *family : {"Microsoft YaHei", "MicrosoftYaHei"})
        QFont::insertSubstitution(QString::fromLatin1(family), QStringLiteral("WenQuanYi Zen Hei"));

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString selfHead = dir.filePath(QStringLiteral("self.png"));
    const QString peerHead = dir.filePath(QStringLiteral("peer.png"));
    const QString picture = dir.filePath(QStringLiteral("picture.png"));
    QVERIFY(square(QColor(0x20, 0x61, 0xE6), QSize(48, 48)).save(selfHead));
    QVERIFY(square(QColor(0xE6, 0x61, 0x20), QSize(48, 48)).save(peerHead));
    QVERIFY(square(QColor(0x30, 0x90, 0x50), QSize(300, 120)).save(picture));
    const QString emojiDir = dir.filePath(QStringLiteral("emoji"));
    QVERIFY(QDir().mkpath(emojiDir));
    QImage smile(32, 32, QImage::Format_ARGB32);
    smile.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the image is saved.
        QPainter painter(&smile);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(QColor(0xFF, 0xC8, 0x2E));
        painter.drawEllipse(1, 1, 30, 30);
    }
    // The file name is the emoji's UTF-8 bytes in hex, F0 9F 98 80, the same bytes that the first
    // message carries.
    QVERIFY(smile.save(QDir(emojiDir).filePath(QStringLiteral("F09F9880.png"))));

    TextBrowser browser(nullptr, QStringLiteral("tst_textbrowserlook"));
    // Without a frame the screenshot can match kWindow exactly, as the size check below demands.
    browser.setWindowFlags(Qt::FramelessWindowHint);
    browser.resize(kWindow);
    browser.setEmojiFolder(emojiDir);
    browser.setPeer(kPeer, 1);
    browser.setHeadIconLookup([&](qint64, unsigned int) { return peerHead; });
    browser.show();
    QVERIFY(QTest::qWaitForWindowExposed(&browser));

    // Fills what the messages have in common, with sender, receiver and head icon following the
    // direction. The caller adds the content that fits the type.
    auto make = [&](qint64 id, int type, bool received) {
        MessageDef::Message m;
        m.incoming = received ? 1 : 0;
        m.fromId = received ? kPeer : kSelf;
        m.toId = received ? kSelf : kPeer;
        m.dataType = type;
        m.headImg = received ? peerHead : selfHead;
        m.svrmsgid = id;
        m.msgtime = kTime + unsigned(id) * 60;
        return m;
    };
    QList<MessageDef::Message> conversation;
    MessageDef::Message text = make(1, 11, true);
    // The quote and the tag right behind the address would change the layout if they were taken as
    // markup.
    text.content.text = QStringLiteral("早上好 ") + QString::fromUtf8("\xF0\x9F\x98\x80") + QStringLiteral(" see http://a.example/\"><b>x</b> end");
    conversation << text;
    MessageDef::Message reply = make(2, 11, false);
    reply.content.text = QStringLiteral("收到，谢谢");
    conversation << reply;
    MessageDef::Message image = make(3, 13, true);
    image.content.image.localUrl = picture;
    conversation << image;
    MessageDef::Message voiceSent = make(4, 12, false);
    voiceSent.content.voice.duration = 5;
    conversation << voiceSent;
    MessageDef::Message voiceReceived = make(5, 12, true);
    // A negative duration is no real length, so the picture also pins down how such a message
    // looks.
    voiceReceived.content.voice.duration = -1;
    conversation << voiceReceived;
    MessageDef::Message card = make(6, 1, false);
    card.content.diagnosis = {QStringLiteral("浦发银行"), QStringLiteral("sh600000"), 10.5f, QStringLiteral("1000股")};
    conversation << card;
    MessageDef::Message answer = make(7, 11, true);
    answer.svrTypeFlag = 1;
    answer.content.text = QStringLiteral("短线注意回踩支撑位。");
    conversation << answer;
    conversation << make(8, 15, true);
    browser.addMessages(conversation, true);
    browser.showQuestionList({{7, QStringLiteral("如何开户？")}, {8, QStringLiteral("交易时间是什么？")}},
                             QStringLiteral("您好，请问有什么可以帮您？"));
    // Scrolled to the top after the last insertion, so the picture starts at the same place
    // wherever the browser had scrolled to.
    browser.verticalScrollBar()->setValue(0);
    // The X server shows every paint once two pictures in a row agree (bounded).
    const QString shot = dir.filePath(QStringLiteral("conversation.png"));
    QString error;
    const QImage settled = SettledPicture::take(QStringLiteral("0x%1").arg(browser.winId(), 0, 16), shot,
                                                XvfbSession::kWindowTimeoutMs, 100, &error);
    QVERIFY2(!settled.isNull(), qPrintable(error));
    QCOMPARE(QImage(shot).size(), kWindow);
    // A deliberate change of the looks: VORN_UPDATE_REFERENCE=1 writes the new
    // picture, to be looked at and committed.
    if (qEnvironmentVariableIntValue("VORN_UPDATE_REFERENCE")) {
        // QFile::copy() does not overwrite, so the old reference has to go first. The comparison
        // below then runs against the new one.
        QFile::remove(kReference);
        QVERIFY(QFile::copy(shot, kReference));
        qWarning("reference picture written: %s", qPrintable(kReference));
    }
    QVERIFY2(QFile::exists(kReference), "no reference picture; VORN_UPDATE_REFERENCE=1 writes one");
    const qint64 differing = XvfbSession::differingPixels(kReference, shot, kFuzzPercent);
    // Checked before the share, because a negative count would pass as below the maximum.
    QVERIFY2(differing >= 0, "compare failed");
    // The auto-remove flag doubles as the verdict: 6000 differing pixels pass and the folder goes,
    // 6001 fail and it stays for inspection.
    dir.setAutoRemove(differing <= qint64(kMaxDifferingShare * kWindow.width() * kWindow.height()));
    QVERIFY2(dir.autoRemove(), qPrintable(QStringLiteral("%1 pixels differ; see %2").arg(differing).arg(dir.path())));
}

QTEST_MAIN(TstTextBrowserLook)
#include "tst_textbrowserlook.moc"
