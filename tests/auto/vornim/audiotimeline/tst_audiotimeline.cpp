// The recording bar driven through the input-device seam: what it emits for
// a kept clip, a cancel, a missing device and a refused start, that a clip
// reaches only the bar that recorded it, and how it paints.
#include "fakeaudioinput.h"

#include "audio/audiotimeline.h"
#include "audio/imaudio.h"
#include "vornuserdatamgr.h"

#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include <memory>

namespace {

// Longest wait for a signal or for the bar to close; a passing run ends sooner.
constexpr int kEventTimeoutMs = 10000;

// One emission of signalRecentStopRecordForId, with the fields in the order of its arguments. In
// these tests type 0 is a kept clip, 1 a cancel, and 2 a refused start or a warning.
struct Emission
{
    int type;
    quint64 id;
    QString file;
    int timeLen;
    QString err;
};

// Reads the arguments by position, so it fits only a spy on a signal with these five arguments.
QList<Emission> emissions(const QSignalSpy &spy)
{
    QList<Emission> out;
    for (const QList<QVariant> &a : spy)
        out << Emission{a[0].toInt(), a[1].toULongLong(), a[2].toString(), a[3].toInt(), a[4].toString()};
    return out;
}

QString description(AudioTimeLine &bar)
{
    return bar.findChild<QLabel *>(QStringLiteral("labelDescription"))->text();
}

// A missing file and an empty one both give an empty array, so the tests feed a clip with content
// and compare against that.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class tst_AudioTimeLine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void childrenAndLooks();
    void sendsBySelfAfterSixtySeconds();
    void cancelReportsStop();
    void noDeviceShowsTextThenCloses();
    void clipReachesOnlyItsOwner();
    void hiddenOrDestroyedBarDropsItsRecording();
    void restartOnTheSameBarBeginsAfresh();
    void nearestFormatWarningKeepsRecording();
    void painting_data();
    void painting();

private:
    QTemporaryDir m_base;
    // Replaced by init() for each test and usable until cleanup() removes the seam; the tests
    // steer it through its fields.
    FakeAudioInput *m_fake = nullptr;
};

void tst_AudioTimeLine::initTestCase()
{
    QVERIFY(m_base.isValid());
    VornUserDataMgr::getInstance()->setBaseDir(m_base.path());
}

void tst_AudioTimeLine::init()
{
    m_fake = installFakeInput();
}

// IMAudio is one instance for the whole run. A recording still going is stopped without being
// kept, and the seam is removed after that, so the next test starts idle with its own fake.
void tst_AudioTimeLine::cleanup()
{
    IMAudio::instance()->stopRecord(false);
    IMAudio::instance()->setInputSeam(nullptr);
    m_fake = nullptr;
}

void tst_AudioTimeLine::childrenAndLooks()
{
    AudioTimeLine bar;
    QCOMPARE(bar.objectName(), QStringLiteral("AudioTimeLine"));
    QCOMPARE(bar.size(), QSize(543, 44));
    QCOMPARE(bar.findChild<QPushButton *>(QStringLiteral("btnSend"))->text(), QStringLiteral("发送"));
    QCOMPARE(bar.findChild<QPushButton *>(QStringLiteral("btnCancel"))->text(), QStringLiteral("取消"));
    QCOMPARE(description(bar), QStringLiteral("正在录音..."));
    QVERIFY(bar.findChild<QLabel *>(QStringLiteral("labelIcon"))->minimumSize() == QSize(24, 24));
    // The three colours are invalid until a style sheet sets them.
    QVERIFY(!bar.bk().isValid() && !bar.runBk().isValid() && !bar.dotBk().isValid());

    bar.setStyleSheet(QStringLiteral("#AudioTimeLine { qproperty-bk: #102030; qproperty-runBk: #405060; "
                                     "qproperty-dotBk: #708090; }"));
    // The bar is never shown in this test, so polishing is forced; without it the qproperty values
    // would not have been applied yet.
    bar.ensurePolished();
    QCOMPARE(bar.bk(), QColor(QStringLiteral("#102030")));
    QCOMPARE(bar.runBk(), QColor(QStringLiteral("#405060")));
    QCOMPARE(bar.dotBk(), QColor(QStringLiteral("#708090")));
}

// The length is counted in ticks and not by the clock: at 300 ticks the bar stops by itself and
// reports 300 / 5 = 60 seconds. With a tick of 1 ms the test is through in a moment and still gets
// 60.
void tst_AudioTimeLine::sendsBySelfAfterSixtySeconds()
{
    AudioTimeLine bar;
    bar.connectIMAudioSignals();
    bar.setTickIntervalMs(1);
    QSignalSpy spy(&bar, &AudioTimeLine::signalRecentStopRecordForId);
    const quint64 id = bar.startRecord();
    QVERIFY(bar.isVisible());
    QVERIFY(IMAudio::instance()->isRecording());
    QVERIFY(m_fake->feed("clip"));

    QTRY_COMPARE_WITH_TIMEOUT(spy.size(), 1, kEventTimeoutMs);
    const Emission e = emissions(spy).first();
    QCOMPARE(e.type, 0);
    QCOMPARE(e.id, id);
    QCOMPARE(e.timeLen, 60);
    QCOMPARE(e.err, QStringLiteral("success"));
    QCOMPARE(readFile(e.file), QByteArray("clip"));
    QCOMPARE(bar.tickCount(), 300);
    QVERIFY(!bar.isVisible());
    QVERIFY(!bar.isCounting());
    QVERIFY(!IMAudio::instance()->isRecording());
}

// A cancel reports type 1 with no file and length 0. The media directory is deleted in
// mid-recording, and afterwards it must exist again and hold no files.
void tst_AudioTimeLine::cancelReportsStop()
{
    AudioTimeLine bar;
    bar.connectIMAudioSignals();
    QSignalSpy spy(&bar, &AudioTimeLine::signalRecentStopRecordForId);
    const quint64 id = bar.startRecord();
    QVERIFY(m_fake->feed("gone"));
    QVERIFY(QDir(IMAudio::instance()->mediaDir()).removeRecursively());
    QTest::mouseClick(bar.findChild<QPushButton *>(QStringLiteral("btnCancel")), Qt::LeftButton);

    // Checked without waiting, so the signal has to be emitted during the click itself.
    QCOMPARE(spy.size(), 1);
    const Emission e = emissions(spy).first();
    QCOMPARE(e.type, 1);
    QCOMPARE(e.id, id);
    QVERIFY(e.file.isEmpty());
    QCOMPARE(e.timeLen, 0);
    QCOMPARE(e.err, QStringLiteral("stop"));
    QVERIFY(!bar.isVisible());
    QVERIFY(!IMAudio::instance()->isRecording());
    QVERIFY(QFileInfo(IMAudio::instance()->mediaDir()).isDir());
    QVERIFY(QDir(IMAudio::instance()->mediaDir()).entryList(QDir::Files).isEmpty());
    // Gives a second, delayed emission the chance to show up.
    QTest::qWait(50);
    QCOMPARE(spy.size(), 1);
}

// With no input device the bar shows a notice, does not count and closes by itself. The device is
// never started and no signal is emitted.
void tst_AudioTimeLine::noDeviceShowsTextThenCloses()
{
    m_fake->devices = 0;
    AudioTimeLine bar;
    bar.connectIMAudioSignals();
    QSignalSpy spy(&bar, &AudioTimeLine::signalRecentStopRecordForId);
    QElapsedTimer clock;
    clock.start();
    bar.startRecord();
    QVERIFY(bar.isVisible());
    QCOMPARE(description(bar), QStringLiteral("当前主机中没有可用的音频输入设备..."));
    QVERIFY(!bar.isCounting());
    QCOMPARE(m_fake->starts, 0);

    QTRY_VERIFY_WITH_TIMEOUT(!bar.isVisible(), kEventTimeoutMs);
    // The 100 ms of slack allow for a timer that fires slightly early.
    QVERIFY2(clock.elapsed() >= AudioTimeLine::kNoDeviceCloseMs - 100, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(spy.size(), 0);

    // A device again: the usual text, and the old close timer is gone.
    m_fake->devices = 1;
    bar.startRecord();
    QCOMPARE(description(bar), QStringLiteral("正在录音..."));
    QVERIFY(bar.isCounting());
    QVERIFY(IMAudio::instance()->isRecording());
}

// While the first bar records, a start on the second is refused with the second bar's own id. The
// first recording goes on untouched, and its clip is reported by the first bar alone.
void tst_AudioTimeLine::clipReachesOnlyItsOwner()
{
    AudioTimeLine first;
    AudioTimeLine second;
    first.connectIMAudioSignals();
    second.connectIMAudioSignals();
    QSignalSpy firstSpy(&first, &AudioTimeLine::signalRecentStopRecordForId);
    QSignalSpy secondSpy(&second, &AudioTimeLine::signalRecentStopRecordForId);

    const quint64 a = first.startRecord();
    QVERIFY(m_fake->feed("mine"));
    const quint64 b = second.startRecord();
    QVERIFY(a != b);
    // The refusal comes after the owner holds the id.
    QCOMPARE(secondSpy.size(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(secondSpy.size(), 1, kEventTimeoutMs);
    Emission e = emissions(secondSpy).first();
    QCOMPARE(e.type, 2);
    QCOMPARE(e.id, b);
    QCOMPARE(e.err, QStringLiteral("Record:Current is Recording"));
    QVERIFY(!second.isVisible());
    QVERIFY(!second.isCounting());
    QVERIFY(first.isCounting());
    QVERIFY(IMAudio::instance()->isRecording());
    QCOMPARE(IMAudio::instance()->recordingId(), a);

    QTest::qWait(450); // a couple of ticks
    QTest::mouseClick(first.findChild<QPushButton *>(QStringLiteral("btnSend")), Qt::LeftButton);
    QCOMPARE(firstSpy.size(), 1);
    e = emissions(firstSpy).first();
    QCOMPARE(e.type, 0);
    QCOMPARE(e.id, a);
    // Integer division by five ticks a second, so two ticks give a length of 0.
    QCOMPARE(e.timeLen, first.tickCount() / 5);
    QCOMPARE(readFile(e.file), QByteArray("mine"));
    QTest::qWait(50);
    QCOMPARE(secondSpy.size(), 1);
    QCOMPARE(firstSpy.size(), 1);
}

// Hiding the bar and destroying it both end its recording. The spy sits on IMAudio and not on the
// bar, so it outlives both bars and would catch a clip that was kept after all.
void tst_AudioTimeLine::hiddenOrDestroyedBarDropsItsRecording()
{
    QSignalSpy kept(IMAudio::instance(), &IMAudio::recentStopRecordFile);
    {
        AudioTimeLine bar;
        bar.connectIMAudioSignals();
        bar.startRecord();
        QVERIFY(IMAudio::instance()->isRecording());
        bar.hide();
        QVERIFY(!IMAudio::instance()->isRecording());
        QVERIFY(!bar.isCounting());
    }
    {
        auto bar = std::make_unique<AudioTimeLine>();
        bar->connectIMAudioSignals();
        bar->startRecord();
        QVERIFY(IMAudio::instance()->isRecording());
        bar.reset();
        QVERIFY(!IMAudio::instance()->isRecording());
    }
    QCOMPARE(kept.size(), 0);
}

// Starting again on the bar that is recording drops the old take silently and records under a new
// id; only a start from another bar is refused. The file sent at the end holds "new" alone, with
// nothing left of "old".
void tst_AudioTimeLine::restartOnTheSameBarBeginsAfresh()
{
    AudioTimeLine bar;
    bar.connectIMAudioSignals();
    QSignalSpy spy(&bar, &AudioTimeLine::signalRecentStopRecordForId);
    const quint64 first = bar.startRecord();
    QVERIFY(m_fake->feed("old"));
    const quint64 second = bar.startRecord();
    QVERIFY(second != first);
    QVERIFY(IMAudio::instance()->isRecording());
    QCOMPARE(IMAudio::instance()->recordingId(), second);
    QVERIFY(m_fake->feed("new"));
    QTest::qWait(50);
    QCOMPARE(spy.size(), 0);

    QTest::mouseClick(bar.findChild<QPushButton *>(QStringLiteral("btnSend")), Qt::LeftButton);
    QCOMPARE(spy.size(), 1);
    const Emission e = emissions(spy).first();
    QCOMPARE(e.type, 0);
    QCOMPARE(e.id, second);
    QCOMPARE(readFile(e.file), QByteArray("new"));
    QVERIFY(!IMAudio::instance()->isRecording());
}

// Type 2 does not always mean that the recording ended. Here it carries a warning, and the bar
// stays visible, counting and recording.
void tst_AudioTimeLine::nearestFormatWarningKeepsRecording()
{
    m_fake->supported = false;
    // The format offered as the nearest is the recording format itself, so the start can go
    // through.
    m_fake->nearest = IMAudio::recordFormat();
    AudioTimeLine bar;
    bar.connectIMAudioSignals();
    QSignalSpy spy(&bar, &AudioTimeLine::signalRecentStopRecordForId);
    const quint64 id = bar.startRecord();
    // Like the refusal of a second bar, the warning arrives only after startRecord() has returned
    // the id.
    QCOMPARE(spy.size(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(spy.size(), 1, kEventTimeoutMs);
    const Emission e = emissions(spy).first();
    QCOMPARE(e.type, 2);
    QCOMPARE(e.id, id);
    QCOMPARE(e.err, QStringLiteral("Default format not supported, trying to use the nearest."));
    QVERIFY(bar.isVisible());
    QVERIFY(bar.isCounting());
    QVERIFY(IMAudio::instance()->isRecording());
}

// The band is 400 * ticks / 300 cut to a whole pixel: 1 tick gives 1.33 and so 1, 151 ticks give
// 201.33 and so 201. The dot is red on even ticks and has the dotBk colour on odd ones.
void tst_AudioTimeLine::painting_data()
{
    QTest::addColumn<int>("ticks");
    QTest::addColumn<int>("band");
    QTest::addColumn<bool>("redDot");

    QTest::newRow("start") << 0 << 0 << true;
    QTest::newRow("one tick") << 1 << 1 << false;
    QTest::newRow("a third") << 100 << 133 << true;
    QTest::newRow("odd") << 151 << 201 << false;
    QTest::newRow("full") << 300 << 400 << true;
}

void tst_AudioTimeLine::painting()
{
    QFETCH(int, ticks);
    QFETCH(int, band);
    QFETCH(bool, redDot);

    AudioTimeLine bar;
    // The buttons and the text are hidden so that they do not cover the pixels sampled below.
    bar.findChild<QPushButton *>(QStringLiteral("btnSend"))->hide();
    bar.findChild<QPushButton *>(QStringLiteral("btnCancel"))->hide();
    bar.findChild<QLabel *>(QStringLiteral("labelDescription"))->hide();
    bar.setFixedSize(400, 40);
    bar.setBk(QColor(0, 0, 255));
    bar.setRunBk(QColor(0, 255, 0));
    bar.setDotBk(QColor(255, 255, 0));
    bar.setTickCountForTest(ticks);
    const QImage image = bar.grab().toImage();
    // Also guards the coordinates below: on a scaled screen the grabbed image would be larger and
    // they would hit other pixels.
    QCOMPARE(image.size(), QSize(400, 40));

    // The band: trunc(400 * ticks / 300.0) columns from the left.
    const int y = 5;
    // The last column of the band and the first one after it pin its width to the pixel. Width 0
    // has no column on the left, and at 400 the next column lies outside the image, so those
    // checks are skipped.
    if (band > 0)
        QCOMPARE(QColor(image.pixel(band - 1, y)), QColor(0, 255, 0));
    if (band < 400)
        QCOMPARE(QColor(image.pixel(band, y)), QColor(0, 0, 255));
    // The dot at ((H - 1) / 2, (H + 2) / 2) = (19, 21).
    QCOMPARE(QColor(image.pixel(19, 21)), redDot ? QColor(Qt::red) : QColor(255, 255, 0));
    // Eight pixels to the right of its centre the dot has ended, so column 27 shows the band if it
    // reaches that far and the background otherwise.
    QCOMPARE(QColor(image.pixel(19 + 8, 21)), band > 27 ? QColor(0, 255, 0) : QColor(0, 0, 255));
    // The bottom edge.
    QCOMPARE(QColor(image.pixel(200, 39)), QColor(QStringLiteral("#DBDBDC")));
}

QTEST_MAIN(tst_AudioTimeLine)
#include "tst_audiotimeline.moc"
