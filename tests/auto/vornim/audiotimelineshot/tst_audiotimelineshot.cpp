// The recording bar as the X server shows it, half-way through a recording,
// against a committed reference picture. VORN_UPDATE_REFERENCE=1 writes a new
// reference after a deliberate change of looks, to be looked at and committed.
#include "fakeaudioinput.h"
#include "settledpicture.h"
#include "xvfbsession.h"

#include "audio/audiotimeline.h"
#include "audio/imaudio.h"
#include "vornuserdatamgr.h"

#include <QApplication>
#include <QStyleFactory>
#include <QtTest>

namespace {
const QString kReference = QStringLiteral(VORN_TEST_SOURCE_DIR "/data/audiotimeline.png");
constexpr double kFuzzPercent = 8.0;
constexpr double kMaxDifferingShare = 0.01;
} // namespace

class tst_AudioTimeLineShot : public QObject
{
    Q_OBJECT

private slots:
    void barMidRecording();
};

void tst_AudioTimeLineShot::barMidRecording()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X server (registered to run under xvfb-run)");
    for (const char *tool : {"import", "convert", "compare"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            QFAIL(qPrintable(QStringLiteral("missing tool: %1").arg(QLatin1String(tool))));
    }
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    VornUserDataMgr::getInstance()->setBaseDir(dir.path());
    installFakeInput();

    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setFont(QFont(QStringLiteral("WenQuanYi Zen Hei"), 9));

    AudioTimeLine bar;
    bar.setWindowFlags(Qt::FramelessWindowHint);
    bar.setFixedSize(543, 40);
    bar.setStyleSheet(QStringLiteral("#AudioTimeLine { qproperty-bk: #F5F6F7; qproperty-runBk: #DCEBFA; "
                                     "qproperty-dotBk: #F5F6F7; }"));
    bar.connectIMAudioSignals();
    bar.startRecord();
    // Stand still at tick 150: half the band, the dot between flashes.
    bar.setTickIntervalMs(1000 * 1000);
    bar.setTickCountForTest(150);
    bar.move(0, 0);
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    // The X server shows every paint once two pictures in a row agree (bounded).
    const QString shot = dir.filePath(QStringLiteral("audiotimeline.png"));
    QString error;
    const QImage settled = SettledPicture::take(QString::number(bar.winId()), shot, XvfbSession::kWindowTimeoutMs, 100, &error);
    QVERIFY2(!settled.isNull(), qPrintable(error));
    QCOMPARE(QImage(shot).size(), QSize(543, 40));

    if (qEnvironmentVariableIntValue("VORN_UPDATE_REFERENCE")) {
        QFile::remove(kReference);
        QVERIFY(QFile::copy(shot, kReference));
        qWarning("reference picture written: %s", qPrintable(kReference));
    }
    QVERIFY2(QFile::exists(kReference), "no reference picture; VORN_UPDATE_REFERENCE=1 writes one");
    const qint64 differing = XvfbSession::differingPixels(kReference, shot, kFuzzPercent);
    QVERIFY2(differing >= 0, "compare failed");
    QVERIFY2(differing <= qint64(kMaxDifferingShare * 543 * 40),
             qPrintable(QStringLiteral("%1 pixels differ; see %2").arg(differing).arg(dir.path())));
    bar.on_btnCancel_clicked();
    IMAudio::instance()->setInputSeam(nullptr);
}

QTEST_MAIN(tst_AudioTimeLineShot)
#include "tst_audiotimelineshot.moc"
