#include "historynavigative/historychatrecorddelegate.h"
#include "historynavigative/historychatrecordmodel.h"
#include "historynavigative/historychatrecordview.h"
#include "historynavigative/historyrecords.h"
#include "imageviewer/imagemainwindow.h"
#include "imageviewer/qimageviewer.h"
#include "immessagepage/textbrowser.h"
#include "heavypictures.h"
#include "outsidepicture.h"
#include "picturecost.h"
#include "threadcpu.h"
#include "titlebar.h"
#include "threadpool/threadpool.h"
#include "userinfopart/userinfowidget.h"

#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QLabel>
#include <QPushButton>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QThread>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QtTest>

#include <atomic>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

using Imx::TextBrowser;

namespace {

// What drawing one picture may add to the peak resident size. One above the
// limits costs no more than an ordinary picture (about 10 MiB here, with the
// sanitizers' bookkeeping); one within them at most what decoding the
// largest allowed picture whole and the viewer's zoomed copies cost. A picture of 20000 x 20000 decoded
// whole would add 400 MB or more.
constexpr qint64 kRefusedGrowthKiB = 24 * 1024;
constexpr qint64 kAllowedGrowthKiB = 160 * 1024;
// The most CPU time the GUI thread may spend on one picture under the
// sanitizers; reading one of these whole takes seconds.
constexpr qint64 kMostPauseMs = 1500;
// A file that lies about its size and is refused costs what reading a 400 x
// 300 picture costs: its header and structure, a few milliseconds.
constexpr qint64 kRefusedPauseMs = 500;
// The longest the GUI thread may be held by a picture refused for its
// structure: what the user does not feel as a frozen window.
constexpr qint64 kHeldMostMs = 200;
// The most CPU time the worker that reads a picture for the conversation
// may spend on one refused or read for its structure.
constexpr qint64 kWorkerMostMs = 1000;
// How long a conversation's picture may take to come from its worker under
// the sanitizers on a loaded machine.
constexpr int kArrivalMs = 60000;

// The CPU time of all the process's threads so far; -1 without the clock.
qint64 processCpuMs()
{
    timespec now{};
    if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now) != 0)
        return -1;
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

QImage documentImage(const TextBrowser &browser, QTextFrame *frame)
{
    for (auto it = frame->begin(); !it.atEnd(); ++it) {
        const QTextBlock block = it.currentBlock();
        for (auto piece = block.begin(); !piece.atEnd(); ++piece) {
            const QTextCharFormat format = piece.fragment().charFormat();
            if (format.isImageFormat()) {
                const QString name = format.toImageFormat().name();
                return browser.document()->resource(QTextDocument::ImageResource, QUrl(name)).value<QImage>();
            }
        }
    }
    return QImage();
}

} // namespace

class tst_HugePictures : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void conversation_data();
    void conversation();
    void conversationReadsOnAWorker_data();
    void conversationReadsOnAWorker();
    void viewer_data();
    void viewer();
    void viewerReadsOnAWorker_data();
    void viewerReadsOnAWorker();
    void closedViewerDropsThePicture();
    void viewerTellsAFailedOpenWhenItComes();
    void roundHeadReadsOnAWorker_data();
    void roundHeadReadsOnAWorker();
    void galleryPanel_data();
    void galleryPanel();
    void galleryReadsOnAWorker_data();
    void galleryReadsOnAWorker();
    void readerLimits_data();
    void readerLimits();
    void sizeFromTheFile_data();
    void sizeFromTheFile();
    void structureLimits_data();
    void structureLimits();
    void onlyRegularFiles_data();
    void onlyRegularFiles();

private:
    void addPictureRows();
    // A picture within every limit, and dear to decode: half the pixels
    // times scans allowed. Empty when it could not be written.
    QString progressiveNoise();
    // The file a row of the costly structures names.
    QString costlyPicture(const QString &name);
    QString picture(const QString &name) const { return m_pictures.value(name); }

    QTemporaryDir m_dir;
    QMap<QString, QString> m_pictures;
    QMap<QString, QString> m_heads;
};

void tst_HugePictures::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The conversation reads its pictures on the program's pool, as the
    // main window starts it.
    ThreadPool::GetInstance()->Init(2);
    const struct
    {
        const char *name;
        int width;
        int height;
    } pictures[] = {
        {"ordinary", 400, 300},
        // Within the limits but far larger than anything drawn.
        {"large", 3000, 2500},
        // Above what a PNG may be: its decoder holds it whole.
        {"tall", 6000, 6000},
        {"square", 20000, 20000},
        {"wide", 60000, 1000},
    };
    for (const auto &each : pictures) {
        const QString path = m_dir.filePath(QString::fromLatin1(each.name) + QStringLiteral(".png"));
        QVERIFY2(PictureCost::makePng(path, each.width, each.height), each.name);
        QVERIFY(QFileInfo(path).size() < 2 * 1024 * 1024); // each a small file
        m_pictures.insert(QString::fromLatin1(each.name), path);
    }
    // A 48-megapixel photo: the JPEG decoder reads it at a fraction.
    {
        QImage photo(8000, 6000, QImage::Format_Grayscale8);
        photo.fill(200);
        const QString path = m_dir.filePath(QStringLiteral("photo.jpg"));
        QVERIFY(photo.save(path, "JPEG", 90));
        QVERIFY(QFileInfo(path).size() < 2 * 1024 * 1024);
        m_pictures.insert(QStringLiteral("photo"), path);
    }
    {
        QImage drawn(400, 300, QImage::Format_RGB32);
        drawn.fill(qRgb(200, 200, 200));
        const QString path = m_dir.filePath(QStringLiteral("ordinary.bmp"));
        QVERIFY(drawn.save(path, "BMP"));
        m_pictures.insert(QStringLiteral("bmp"), path);
    }
    // Head icons from files of their own: a picture message's file is also
    // the name of its drawn picture in the document.
    for (const QString &name : m_pictures.keys()) {
        const QString head = m_dir.filePath(QStringLiteral("head-") + QFileInfo(m_pictures.value(name)).fileName());
        QVERIFY(QFile::copy(m_pictures.value(name), head));
        m_heads.insert(name, head);
    }
    // Files whose decoders report less than they decode or take.
    {
        const QString inside = m_dir.filePath(QStringLiteral("inside.png"));
        QVERIFY(PictureCost::makePng(inside, 1000, 800));
        const QString hugeInside = m_dir.filePath(QStringLiteral("square.png"));
        const QString proper = m_dir.filePath(QStringLiteral("proper-progressive.jpg"));
        QImage photo(2000, 1500, QImage::Format_Grayscale8);
        photo.fill(200);
        QImageWriter writer(proper, "jpeg");
        writer.setProgressiveScanWrite(true);
        QVERIFY(writer.write(photo));
        m_pictures.insert(QStringLiteral("proper-progressive"), proper);
        const struct
        {
            const char *name;
            QStringList arguments;
        } lying[] = {
            {"ico-huge-png", {"icopng", "ico-huge-png.ico", hugeInside}},
            {"ico-png", {"icopng", "ico-png.ico", inside}},
            {"gif-huge-screen", {"gifscreen", "gif-huge-screen.gif", "16000", "16000"}},
            {"gif-screen", {"gifscreen", "gif-screen.gif", "3000", "3000"}},
            {"gif-frames", {"gifframes", "gif-frames.gif", "10000"}},
            {"progressive-huge", {"progressive", "progressive-huge.jpg", "7000", "7000", "11"}},
            {"progressive-scans", {"progressive", "progressive-scans.jpg", "3000", "3000", "11"}},
        };
        for (const auto &each : lying) {
            QStringList arguments = each.arguments;
            arguments[1] = m_dir.filePath(arguments[1]);
            QVERIFY2(HeavyPictures::makeLying(arguments), each.name);
            QVERIFY(QFileInfo(arguments[1]).size() < 2 * 1024 * 1024);
            m_pictures.insert(QString::fromLatin1(each.name), arguments[1]);
        }
    }
    QVERIFY(PictureCost::statusKiB("VmHWM:") > 0);
}

void tst_HugePictures::addPictureRows()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("tooLarge");
    QTest::newRow("PNG 400 x 300") << "ordinary" << false;
    QTest::newRow("PNG 3000 x 2500") << "large" << false;
    QTest::newRow("JPEG 8000 x 6000") << "photo" << false;
    QTest::newRow("PNG 6000 x 6000") << "tall" << true;
    QTest::newRow("PNG 20000 x 20000") << "square" << true;
    QTest::newRow("PNG 60000 x 1000") << "wide" << true;
}

QString tst_HugePictures::progressiveNoise()
{
    const QString path = m_dir.filePath(QStringLiteral("progressive-noise.jpg"));
    if (QFileInfo::exists(path))
        return path;
    QImage noise(2500, 2500, QImage::Format_RGB32);
    QRandomGenerator random(81);
    for (int y = 0; y < noise.height(); ++y) {
        auto *line = reinterpret_cast<quint32 *>(noise.scanLine(y));
        for (int x = 0; x < noise.width(); ++x)
            line[x] = random.generate() | 0xFF000000u;
    }
    QImageWriter writer(path, "jpeg");
    writer.setQuality(90);
    writer.setProgressiveScanWrite(true);
    if (!writer.write(noise) || QFileInfo(path).size() > OutsidePicture::kMaxFileBytes) {
        QFile::remove(path);
        return QString();
    }
    return path;
}

QString tst_HugePictures::costlyPicture(const QString &name)
{
    if (name == QLatin1String("progressive-noise"))
        return progressiveNoise();
    return HeavyPictures::make(m_dir.path(), name);
}

void tst_HugePictures::conversation_data()
{
    addPictureRows();
}

// A picture message and a head icon from the same file, drawn as a
// conversation draws them.
void tst_HugePictures::conversation()
{
    QFETCH(QString, name);
    QFETCH(bool, tooLarge);

    TextBrowser browser(nullptr, QStringLiteral("tst_hugepictures"));
    browser.resize(600, 500);
    browser.setPeer(2002, 1);
    browser.show();
    QVERIFY(QTest::qWaitForWindowExposed(&browser));

    MessageDef::Message m;
    m.incoming = 1;
    m.fromId = 2002;
    m.toId = 1001;
    m.dataType = 13;
    m.svrmsgid = 7;
    m.msgtime = 1797580800;
    m.status = 2;
    m.headImg = m_heads.value(name);
    m.content.image.remoteUrl = QStringLiteral("/data/files/p7.png");

    bool filled = false;
    qint64 cpuMs = -1;
    const PictureCost::Cost cost = PictureCost::measure([&] {
        cpuMs = ThreadCpu::msOf([&] {
            browser.addMessage(m, true);
            filled = browser.fillPicture(7, picture(name));
            browser.grab(); // lays out and paints, head icon included
            QTRY_COMPARE_WITH_TIMEOUT(browser.picturesOnTheirWay(), 0, kArrivalMs);
            browser.grab();
        });
    });
    qInfo("%s: peak grew %lld KiB in %lld ms (%lld ms of CPU)", qPrintable(name), cost.peakGrowthKiB,
          cost.elapsedMs, cpuMs);
    QVERIFY(filled);
    QVERIFY2(cost.peakGrowthKiB < (tooLarge ? kRefusedGrowthKiB : kAllowedGrowthKiB),
             QByteArray::number(cost.peakGrowthKiB));
    QVERIFY2(cpuMs >= 0, "no thread CPU clock");
    QVERIFY2(cpuMs < kMostPauseMs, QByteArray::number(cpuMs));

    const QImage shown = documentImage(browser, browser.bodyFrame(7));
    QVERIFY(!shown.isNull());
    QVERIFY(shown.width() <= 320 && shown.height() <= 320);
    QCOMPARE(shown == OutsidePicture::tooLargePlaceholder(shown.size()), tooLarge);
    const QImage head =
        browser.document()->resource(QTextDocument::ImageResource, QUrl(m_heads.value(name))).value<QImage>();
    QVERIFY(!head.isNull());
    QVERIFY(head.width() <= 96 && head.height() <= 96);
}

void tst_HugePictures::conversationReadsOnAWorker_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("tooLarge");
    QTest::newRow("ICO of 250 entries naming one PNG of 4 MB of text") << "ico-repeat-250" << false;
    // Within every limit, and dear: half the pixels times scans allowed.
    QTest::newRow("progressive JPEG 2500 x 2500 of noise in 10 scans") << "progressive-noise" << false;
    QTest::newRow("ICO of 1,000 entries naming one PNG") << "ico-repeat-1000" << true;
    QTest::newRow("progressive JPEG in 33 scans, a marker at a block's end") << "jpeg-scans-33-edge" << true;
}

// A picture message and a head icon whose structure is dear to walk: the
// conversation shows their places at once and the pictures when its
// worker has read them; the window's thread does none of the reading.
void tst_HugePictures::conversationReadsOnAWorker()
{
    QFETCH(QString, name);
    QFETCH(bool, tooLarge);
    const QString path = costlyPicture(name);
    QVERIFY2(!path.isEmpty(), qPrintable(name));
    const QString head = m_dir.filePath(QStringLiteral("head-") + QFileInfo(path).fileName());
    QFile::remove(head);
    QVERIFY(QFile::copy(path, head));

    TextBrowser browser(nullptr, QStringLiteral("tst_hugepictures"));
    browser.resize(600, 500);
    browser.setPeer(2002, 1);
    browser.show();
    QVERIFY(QTest::qWaitForWindowExposed(&browser));
    MessageDef::Message m;
    m.incoming = 1;
    m.fromId = 2002;
    m.toId = 1001;
    m.dataType = 13;
    m.svrmsgid = 8;
    m.msgtime = 1797580800;
    m.status = 2;
    m.headImg = head;
    m.content.image.remoteUrl = QStringLiteral("/data/files/p8.png");
    // What the first message costs the window whatever its picture (its
    // fonts, the first layout) is not counted.
    MessageDef::Message first = m;
    first.svrmsgid = 7;
    first.headImg = m_heads.value(QStringLiteral("ordinary"));
    browser.addMessage(first, true);
    QVERIFY(browser.fillPicture(7, picture(QStringLiteral("ordinary"))));
    QTRY_COMPARE_WITH_TIMEOUT(browser.picturesOnTheirWay(), 0, kArrivalMs);
    browser.grab();

    const qint64 processBefore = processCpuMs();
    qint64 guiMs = -1;
    bool filled = false;
    guiMs = ThreadCpu::msOf([&] {
        browser.addMessage(m, true);
        filled = browser.fillPicture(8, path);
        browser.grab();
        QTRY_COMPARE_WITH_TIMEOUT(browser.picturesOnTheirWay(), 0, kArrivalMs);
        browser.grab();
    });
    const qint64 processMs = processCpuMs() - processBefore;
    // Every other thread's time is the worker's, or less than it.
    const qint64 workerMs = processMs - guiMs;
    qInfo("%s: GUI thread %lld ms of CPU, the other threads %lld ms", qPrintable(name), guiMs, workerMs);
    QVERIFY(filled);
    QVERIFY2(guiMs >= 0 && processBefore >= 0, "no CPU clock");
    QVERIFY2(guiMs <= kHeldMostMs, QByteArray::number(guiMs));
    QVERIFY2(workerMs <= kWorkerMostMs, QByteArray::number(workerMs));
    const QImage shown = documentImage(browser, browser.bodyFrame(8));
    QVERIFY(!shown.isNull());
    QCOMPARE(shown == OutsidePicture::tooLargePlaceholder(shown.size()), tooLarge);
    const QImage headShown =
        browser.document()->resource(QTextDocument::ImageResource, QUrl(head)).value<QImage>();
    QCOMPARE(headShown == OutsidePicture::tooLargePlaceholder(QSize(48, 48)), tooLarge);
}

void tst_HugePictures::viewer_data()
{
    addPictureRows();
}

// The viewer shows a large picture at a bounded size and one above the
// limits as a placeholder that says so.
void tst_HugePictures::viewer()
{
    QFETCH(QString, name);
    QFETCH(bool, tooLarge);

    QImageViewer viewer;
    int result = -1;
    qint64 cpuMs = -1;
    const PictureCost::Cost cost = PictureCost::measure([&] {
        cpuMs = ThreadCpu::msOf([&] {
            result = viewer.openFile(QString(), m_dir.path(), QString(), picture(name));
            if (result == 0)
                result = viewer.enlarge();
            // Read on the program's pool: the steps are done when it comes.
            QTRY_VERIFY_WITH_TIMEOUT(!viewer.waiting(), kArrivalMs);
        });
    });
    qInfo("%s: peak grew %lld KiB in %lld ms (%lld ms of CPU)", qPrintable(name), cost.peakGrowthKiB,
          cost.elapsedMs, cpuMs);
    QCOMPARE(result, 0);
    QVERIFY2(cost.peakGrowthKiB < (tooLarge ? kRefusedGrowthKiB : kAllowedGrowthKiB),
             QByteArray::number(cost.peakGrowthKiB));
    QVERIFY2(cpuMs >= 0, "no thread CPU clock");
    QVERIFY2(cpuMs < kMostPauseMs, QByteArray::number(cpuMs));
    const QPixmap shown = viewer.pixmap();
    QVERIFY(!shown.isNull());
    if (tooLarge) {
        QCOMPARE(shown.size(), QSize(QImageViewer::kPlaceholderWidth, QImageViewer::kPlaceholderHeight));
        QCOMPARE(shown.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
                 OutsidePicture::tooLargePlaceholder(shown.size()));
    } else {
        QVERIFY(viewer.image().width() <= QImageViewer::kMaxReadSide);
        QVERIFY(viewer.image().height() <= QImageViewer::kMaxReadSide);
    }
}

void tst_HugePictures::viewerReadsOnAWorker_data()
{
    conversationReadsOnAWorker_data();
}

// The viewer window opens a picture whose structure is dear to walk, turns
// and enlarges it before it has come: it says the picture is coming, the
// window's thread does none of the reading, and the picture comes turned
// and enlarged (or as too large).
void tst_HugePictures::viewerReadsOnAWorker()
{
    QFETCH(QString, name);
    QFETCH(bool, tooLarge);
    const QString path = costlyPicture(name);
    QVERIFY2(!path.isEmpty(), qPrintable(name));

    ImageMainWindow window;
    window.resize(640, 480);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QImageViewer *viewer = window.viewer();
    bool waited = false;
    const qint64 guiMs = ThreadCpu::msOf([&] {
        window.openImageFile(path);
        waited = viewer->waiting() && window.pictureLabel()->text() == ImageMainWindow::waitingText();
        window.toRightActionTriggered();
        window.toEnlargeActionTriggered();
        window.grab();
        QTRY_VERIFY_WITH_TIMEOUT(!viewer->waiting(), kArrivalMs);
        window.grab();
    });
    qInfo("%s: GUI thread %lld ms of CPU", qPrintable(name), guiMs);
    QVERIFY2(guiMs <= kHeldMostMs, QByteArray::number(guiMs));
    QVERIFY(waited);
    QCOMPARE(viewer->filePath(), path);
    const QPixmap shown = window.pictureLabel()->pixmap(Qt::ReturnByValue);
    QVERIFY(!shown.isNull());
    QCOMPARE(window.pictureLabel()->size(), shown.size());
    if (tooLarge) {
        QCOMPARE(shown.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
                 OutsidePicture::tooLargePlaceholder(QSize(QImageViewer::kPlaceholderWidth,
                                                           QImageViewer::kPlaceholderHeight)));
        return;
    }
    // Turned a quarter and enlarged from the picture as read.
    const QImage read = viewer->image();
    QVERIFY(!read.isNull());
    QVERIFY(viewer->imageWidth() > read.width() && viewer->imageHeight() > read.height());
    QCOMPARE(shown.size(), QSize(viewer->imageHeight(), viewer->imageWidth()));
    QVERIFY(!window.getTilte()->iconButton()->icon().isNull());
}

// A picture that comes after its window was closed is not shown; one that
// comes after the window is gone is dropped.
void tst_HugePictures::closedViewerDropsThePicture()
{
    const QString path = costlyPicture(QStringLiteral("progressive-noise"));
    QVERIFY(!path.isEmpty());
    {
        auto window = std::make_unique<ImageMainWindow>();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        window->openImageFile(path);
        QVERIFY(window->viewer()->waiting());
    }
    ImageMainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QImageViewer *viewer = window.viewer();
    window.openImageFile(path);
    QVERIFY(viewer->waiting());
    window.close();
    QVERIFY(!viewer->waiting());
    QTRY_COMPARE_WITH_TIMEOUT(viewer->readsOnTheirWay(), 0, kArrivalMs);
    QCoreApplication::processEvents();
    QVERIFY(viewer->pixmap().isNull());
    QVERIFY(viewer->image().isNull());
    QVERIFY(window.pictureLabel()->pixmap(Qt::ReturnByValue).isNull());
}

// A file that does not read, opened while the pool reads: the window says
// the picture is coming, then that the open failed, and shows again the
// picture it showed before.
void tst_HugePictures::viewerTellsAFailedOpenWhenItComes()
{
    const QString broken = m_dir.filePath(QStringLiteral("broken.png"));
    {
        QFile file(broken);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("\x89PNG\r\n\x1a\nnot really");
    }
    QStringList told;
    ImageMainWindow::setInformationHook(
        [&told](QWidget *, const QString &title, const QString &text) { told << title + QLatin1Char('|') + text; });
    const auto restore = qScopeGuard([] { ImageMainWindow::setInformationHook(nullptr); });
    ImageMainWindow window;
    QImageViewer *viewer = window.viewer();
    window.openImageFile(picture(QStringLiteral("ordinary")));
    QVERIFY(viewer->waiting());
    QTRY_VERIFY_WITH_TIMEOUT(!viewer->waiting(), kArrivalMs);
    QCOMPARE(window.pictureLabel()->size(), QSize(400, 300));
    QVERIFY(told.isEmpty());

    window.openImageFile(broken);
    QVERIFY(viewer->waiting());
    QCOMPARE(window.pictureLabel()->text(), ImageMainWindow::waitingText());
    QTRY_VERIFY_WITH_TIMEOUT(!viewer->waiting(), kArrivalMs);
    QCOMPARE(told, QStringList{QStringLiteral("Error|Open a file failed!")});
    QCOMPARE(window.pictureLabel()->pixmap(Qt::ReturnByValue).size(), QSize(400, 300));
    QCOMPARE(window.pictureLabel()->size(), QSize(400, 300));
}

void tst_HugePictures::roundHeadReadsOnAWorker_data()
{
    conversationReadsOnAWorker_data();
}

// The round head of the customer card and the chat's title: empty at once,
// the picture when the worker has read it.
void tst_HugePictures::roundHeadReadsOnAWorker()
{
    QFETCH(QString, name);
    QFETCH(bool, tooLarge);
    const QString path = costlyPicture(name);
    QVERIFY2(!path.isEmpty(), qPrintable(name));
    QLabel label;
    QPixmap empty;
    const qint64 guiMs = ThreadCpu::msOf([&] {
        UserInfoWidget::drawUserImage(&label, path);
        empty = label.pixmap(Qt::ReturnByValue);
    });
    qInfo("%s: GUI thread %lld ms of CPU", qPrintable(name), guiMs);
    QVERIFY2(guiMs <= kHeldMostMs, QByteArray::number(guiMs));
    QPixmap blank;
    QVERIFY(!empty.isNull());
    QCOMPARE(empty.toImage(), UserInfoWidget::PixmapToRound(blank, 30).toImage());
    // One above the limits has nothing to show: its round stays empty.
    if (tooLarge)
        return;
    QTRY_VERIFY_WITH_TIMEOUT(label.pixmap(Qt::ReturnByValue).toImage() != empty.toImage(), kArrivalMs);
    QCOMPARE(label.size(), QSize(60, 60));
}

void tst_HugePictures::galleryPanel_data()
{
    addPictureRows();
}

// The pictures of the history's gallery (its 图片 page).
void tst_HugePictures::galleryPanel()
{
    QFETCH(QString, name);
    QFETCH(bool, tooLarge);

    registerHistoryRecordMetaTypes();
    HistoryChatRecordView view(1, [](qint64, uint) {});
    view.resize(300, 400);
    view.recordModel()->appendImages({RecordImgData{1797580800, picture(name), QStringLiteral("/r/1.png"), 1},
                                      RecordImgData{1797580800, picture(name), QStringLiteral("/r/2.png"), 2}});
    QVERIFY(view.model()->rowCount() > 0);
    // The first paint after showing draws (and keeps) the cells' pictures;
    // the list lays its rows out on a timer, so the grab waits for them.
    QImage shot;
    qint64 cpuMs = -1;
    const PictureCost::Cost cost = PictureCost::measure([&] {
        cpuMs = ThreadCpu::msOf([&] {
            view.show();
            QVERIFY(QTest::qWaitForWindowExposed(&view));
            QTRY_VERIFY_WITH_TIMEOUT(view.visualRect(view.model()->index(0, 0)).height() > 0, 60000);
            view.grab();
            // Read on the program's pool: drawn once they have come.
            QTRY_COMPARE_WITH_TIMEOUT(view.recordDelegate()->picturesOnTheirWay(), 0, kArrivalMs);
            shot = view.grab().toImage();
        });
    });
    qInfo("%s: peak grew %lld KiB in %lld ms (%lld ms of CPU)", qPrintable(name), cost.peakGrowthKiB,
          cost.elapsedMs, cpuMs);
    QVERIFY(!shot.isNull());
    QVERIFY2(cost.peakGrowthKiB < (tooLarge ? kRefusedGrowthKiB : kAllowedGrowthKiB),
             QByteArray::number(cost.peakGrowthKiB));
    QVERIFY2(cpuMs >= 0, "no thread CPU clock");
    QVERIFY2(cpuMs < kMostPauseMs, QByteArray::number(cpuMs));
}

void tst_HugePictures::galleryReadsOnAWorker_data()
{
    conversationReadsOnAWorker_data();
}

// The history's 图片 page with pictures dear to walk: its cells say their
// pictures are coming, and show them (or that they are too large) once the
// worker has read them; the window's thread does none of the reading.
void tst_HugePictures::galleryReadsOnAWorker()
{
    QFETCH(QString, name);
    const QString path = costlyPicture(name);
    QVERIFY2(!path.isEmpty(), qPrintable(name));
    registerHistoryRecordMetaTypes();
    HistoryChatRecordView view(1, [](qint64, uint) {});
    view.resize(300, 400);
    view.recordModel()->appendImages({RecordImgData{1797580800, path, QStringLiteral("/r/1.png"), 1},
                                      RecordImgData{1797580800, path, QStringLiteral("/r/2.png"), 2}});
    QImage waiting;
    QImage shown;
    int onTheirWay = -1;
    const qint64 guiMs = ThreadCpu::msOf([&] {
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTRY_VERIFY_WITH_TIMEOUT(view.visualRect(view.model()->index(0, 0)).height() > 0, 60000);
        waiting = view.grab().toImage();
        onTheirWay = view.recordDelegate()->picturesOnTheirWay();
        QTRY_COMPARE_WITH_TIMEOUT(view.recordDelegate()->picturesOnTheirWay(), 0, kArrivalMs);
        shown = view.grab().toImage();
    });
    qInfo("%s: GUI thread %lld ms of CPU", qPrintable(name), guiMs);
    QVERIFY2(guiMs <= kHeldMostMs, QByteArray::number(guiMs));
    // One file for both cells: read once.
    QCOMPARE(onTheirWay, 1);
    QVERIFY(shown != waiting);
}

void tst_HugePictures::readerLimits_data()
{
    addPictureRows();
}

// The one reader every caller uses: the size first, nothing above the
// limits decoded, the rest decoded to the bound.
void tst_HugePictures::readerLimits()
{
    QFETCH(QString, name);
    QFETCH(bool, tooLarge);

    OutsidePicture::Picture read;
    const PictureCost::Cost cost =
        PictureCost::measure([&] { read = OutsidePicture::read(picture(name), QSize(320, 320)); });
    QVERIFY2(cost.peakGrowthKiB < (tooLarge ? kRefusedGrowthKiB : kAllowedGrowthKiB),
             QByteArray::number(cost.peakGrowthKiB));
    QCOMPARE(read.outcome, tooLarge ? OutsidePicture::Outcome::TooLarge : OutsidePicture::Outcome::Read);
    QVERIFY(read.fullSize.isValid());
    QCOMPARE(read.image.isNull(), tooLarge);
    if (!tooLarge) {
        QCOMPARE(read.image.size(), read.fullSize.scaled(QSize(320, 320), Qt::KeepAspectRatio).boundedTo(read.fullSize));
        QCOMPARE(qGray(read.image.pixel(read.image.width() / 2, read.image.height() / 2)), 200);
    }
    const OutsidePicture::Picture none = OutsidePicture::read(QStringLiteral(VORN_SOURCE_DIR "/CMakeLists.txt"), {});
    QCOMPARE(none.outcome, OutsidePicture::Outcome::Unreadable);
}

void tst_HugePictures::sizeFromTheFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("fullSize");
    QTest::addColumn<bool>("tooLarge");
    // Qt's ICO decoder reports the directory's 256 x 256 and decodes the PNG
    // inside whole.
    QTest::newRow("ICO holding a PNG of 20000 x 20000") << "ico-huge-png" << QSize(20000, 20000) << true;
    QTest::newRow("ICO holding a PNG of 1000 x 800") << "ico-png" << QSize(1000, 800) << false;
    // Qt's GIF decoder reports the first frame (1 x 1) and draws it on the
    // logical screen.
    QTest::newRow("GIF screen of 16000 x 16000") << "gif-huge-screen" << QSize(16000, 16000) << true;
    QTest::newRow("GIF screen of 3000 x 3000") << "gif-screen" << QSize(3000, 3000) << false;
    QTest::newRow("GIF of 10000 frames") << "gif-frames" << QSize() << true;
    // 2080 legal scans: each passes over every coefficient of the picture.
    QTest::newRow("progressive JPEG 7000 x 7000, 2080 scans") << "progressive-huge" << QSize(7000, 7000) << true;
    QTest::newRow("progressive JPEG 3000 x 3000, 2080 scans") << "progressive-scans" << QSize(3000, 3000) << true;
    QTest::newRow("progressive JPEG 2000 x 1500") << "proper-progressive" << QSize(2000, 1500) << false;
}

// The size counted is what the file holds, and what is returned is never
// larger than the bound, whether or not the decoder can decode scaled.
void tst_HugePictures::sizeFromTheFile()
{
    QFETCH(QString, name);
    QFETCH(QSize, fullSize);
    QFETCH(bool, tooLarge);

    OutsidePicture::Picture read;
    qint64 cpuMs = -1;
    const PictureCost::Cost cost = PictureCost::measure(
        [&] { cpuMs = ThreadCpu::msOf([&] { read = OutsidePicture::read(picture(name), QSize(320, 320)); }); });
    qInfo("%s: peak grew %lld KiB in %lld ms (%lld ms of CPU)", qPrintable(name), cost.peakGrowthKiB, cost.elapsedMs,
          cpuMs);
    QVERIFY2(cpuMs >= 0, "no thread CPU clock");
    QCOMPARE(read.outcome, tooLarge ? OutsidePicture::Outcome::TooLarge : OutsidePicture::Outcome::Read);
    if (fullSize.isValid())
        QCOMPARE(read.fullSize, fullSize);
    if (tooLarge) {
        QVERIFY(read.image.isNull());
        QVERIFY2(cost.peakGrowthKiB < kRefusedGrowthKiB, QByteArray::number(cost.peakGrowthKiB));
        QVERIFY2(cpuMs < kRefusedPauseMs, QByteArray::number(cpuMs));
    } else {
        QVERIFY2(cost.peakGrowthKiB < kAllowedGrowthKiB, QByteArray::number(cost.peakGrowthKiB));
        QVERIFY2(cpuMs < kMostPauseMs, QByteArray::number(cpuMs));
        QCOMPARE(read.image.size(), fullSize.scaled(QSize(320, 320), Qt::KeepAspectRatio));
    }
}

void tst_HugePictures::structureLimits_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("tooLarge");
    // What holding the bytes of the file the reader walks before it can tell
    // the limit is passed may add, beyond a file refused at its first block:
    // they are read into a buffer that grows, and the sanitizer keeps each
    // copy it outgrew.
    QTest::addColumn<qint64>("walkedKiB");
    // Read as Qt reads them.
    QTest::newRow("PNG 400 x 300") << "ordinary" << false << qint64(0);
    QTest::newRow("baseline JPEG 8000 x 6000") << "photo" << false << qint64(0);
    QTest::newRow("progressive JPEG 2000 x 1500") << "proper-progressive" << false << qint64(0);
    QTest::newRow("sequential JPEG 2000 x 1500 in 3 scans") << "jpeg-ycbcr-small" << false << qint64(0);
    QTest::newRow("GIF screen of 3000 x 3000") << "gif-screen" << false << qint64(0);
    QTest::newRow("BMP 400 x 300") << "bmp" << false << qint64(0);
    QTest::newRow("ICO holding a PNG of 1000 x 800") << "ico-png" << false << qint64(0);
    // Each entry names the same PNG, within its limits: walked once.
    QTest::newRow("ICO of 250 entries naming one PNG of 4 MB of text") << "ico-repeat-250" << false << qint64(0);
    QTest::newRow("progressive JPEG 400 x 300 in 32 scans") << "jpeg-scans-32-edge" << false << qint64(0);
    // Each over one limit of what a decoder does per marker segment, chunk
    // or sub-block, or of what it keeps.
    QTest::newRow("JPEG of 50,000 comments") << "jpeg-comments" << true << qint64(0);
    QTest::newRow("JPEG of 50,000 APP1 segments") << "jpeg-app1" << true << qint64(0);
    QTest::newRow("JPEG of 5.2 MB of comments") << "jpeg-comment-bytes" << true
                                                << 3 * OutsidePicture::kMaxJpegMetadataBytes / 1024;
    QTest::newRow("JPEG with 30 MB of fill bytes") << "jpeg-fill" << true << qint64(0);
    QTest::newRow("JPEG with 100,000 stuffed zeros out of its scans") << "jpeg-junk" << true << qint64(0);
    QTest::newRow("JPEG with 100,000 restart markers") << "jpeg-restarts" << true << qint64(0);
    QTest::newRow("sequential CMYK JPEG 7000 x 7000 in 4 scans") << "jpeg-cmyk-scans" << true << qint64(0);
    QTest::newRow("sequential JPEG 7000 x 7000 in 3 scans") << "jpeg-ycbcr-scans" << true << qint64(0);
    QTest::newRow("PNG of 1,000 zTXt chunks") << "png-ztxt" << true << qint64(0);
    QTest::newRow("PNG of 1,000 iTXt chunks") << "png-itxt" << true << qint64(0);
    QTest::newRow("PNG of one zTXt chunk of 8 MB") << "png-ztxt-one" << true << qint64(0);
    QTest::newRow("PNG of 1,000 empty texts") << "png-texts" << true << qint64(0);
    QTest::newRow("PNG in 90,000 image data chunks") << "png-data-chunks" << true << qint64(0);
    QTest::newRow("GIF of 15 million sub-blocks") << "gif-blocks" << true << qint64(0);
    QTest::newRow("ICO holding a PNG of 1,000 empty texts") << "ico-png-texts" << true << qint64(0);
    QTest::newRow("ICO of 1,000 entries naming one PNG") << "ico-repeat-1000" << true << qint64(0);
    QTest::newRow("ICO of 65,535 entries naming one PNG") << "ico-repeat-65535" << true << qint64(0);
    // Each PNG within the limits, the two together above them.
    QTest::newRow("ICO of two PNGs of 4 MB of text each") << "ico-two-texts" << true << qint64(0);
    // The 33rd scan is found wherever its marker falls among the blocks the
    // file is read in.
    QTest::newRow("progressive JPEG in 33 scans") << "jpeg-scans-33" << true << qint64(0);
    QTest::newRow("progressive JPEG in 33 scans, a marker at a block's end") << "jpeg-scans-33-edge" << true
                                                                               << qint64(0);
    // Never read.
    QTest::newRow("PNG file of more than 32 MiB") << "png-large-file" << true << qint64(0);
}

// What a decoder does once per marker segment, chunk or sub-block is
// counted before it sees the file: one above a limit is refused at the cost
// of an ordinary picture, and ordinary pictures read as Qt reads them.
void tst_HugePictures::structureLimits()
{
    QFETCH(QString, name);
    QFETCH(bool, tooLarge);
    QFETCH(qint64, walkedKiB);
    QString path = picture(name);
    if (path.isEmpty())
        path = HeavyPictures::make(m_dir.path(), name);
    QVERIFY2(!path.isEmpty(), qPrintable(name));
    const auto removeMade = qScopeGuard([&] {
        if (!m_pictures.contains(name))
            QFile::remove(path);
    });
    const QSize bound(320, 320);
    // An ordinary picture's cost, measured as this one is; it holds at least
    // its own pixels, which an allocator may find among pages it kept.
    bool ordinaryRead = false;
    const PictureCost::Cost ordinary = PictureCost::measure(
        [&] { ordinaryRead = !OutsidePicture::read(picture(QStringLiteral("ordinary")), bound).image.isNull(); });
    QVERIFY(ordinaryRead);
    const qint64 ordinaryKiB = qMax(ordinary.peakGrowthKiB, qint64(400 * 300 * 4 / 1024));

    OutsidePicture::Picture read;
    qint64 cpuMs = -1;
    const PictureCost::Cost cost =
        PictureCost::measure([&] { cpuMs = ThreadCpu::msOf([&] { read = OutsidePicture::read(path, bound); }); });
    qInfo("%s: peak grew %lld KiB (an ordinary picture %lld KiB) in %lld ms of CPU", qPrintable(name),
          cost.peakGrowthKiB, ordinary.peakGrowthKiB, cpuMs);
    QVERIFY2(cpuMs >= 0, "no thread CPU clock");
    if (tooLarge) {
        QCOMPARE(read.outcome, OutsidePicture::Outcome::TooLarge);
        QVERIFY(read.image.isNull());
        QVERIFY2(cpuMs <= kHeldMostMs, QByteArray::number(cpuMs));
        QVERIFY2(cost.peakGrowthKiB <= 3 * ordinaryKiB + walkedKiB, QByteArray::number(cost.peakGrowthKiB));
        return;
    }
    QCOMPARE(read.outcome, OutsidePicture::Outcome::Read);
    QVERIFY2(cpuMs < kMostPauseMs, QByteArray::number(cpuMs));
    QImageReader qt(path);
    if (read.fullSize.width() > bound.width() || read.fullSize.height() > bound.height())
        qt.setScaledSize(read.fullSize.scaled(bound, Qt::KeepAspectRatio));
    QCOMPARE(read.image, qt.read());
}

namespace {
// The calling thread's read calls so far, as the kernel counts them (a call
// that fails counts too); -1 when the count cannot be had.
qint64 threadReadCalls()
{
    QFile io(QStringLiteral("/proc/thread-self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : io.readAll().split('\n'))
        if (line.startsWith("syscr:"))
            return line.mid(6).trimmed().toLongLong();
    return -1;
}
} // namespace

void tst_HugePictures::onlyRegularFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("folder") << "folder";
    QTest::newRow("character device") << "device";
}

// A path that is no regular file is refused at once: opening a FIFO for
// reading waits for a writer, for good.
void tst_HugePictures::onlyRegularFiles()
{
    QFETCH(QString, kind);
    QString path;
    if (kind == QLatin1String("fifo")) {
        path = m_dir.filePath(QStringLiteral("picture-fifo.png"));
        QFile::remove(path);
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == QLatin1String("folder")) {
        path = m_dir.filePath(QStringLiteral("folder.png"));
        QVERIFY(QDir().mkpath(path));
    } else {
        path = QStringLiteral("/dev/zero");
    }
    std::atomic<bool> done{false};
    OutsidePicture::Outcome outcome = OutsidePicture::Outcome::Read;
    // Read calls the reading thread made, failed ones too (a folder's).
    qint64 readCalls = -1;
    std::unique_ptr<QThread> reader(QThread::create([&] {
        // Reading the count makes calls of its own: two readings in a row
        // say how many.
        const qint64 first = threadReadCalls();
        const qint64 before = threadReadCalls();
        outcome = OutsidePicture::read(path, QSize(320, 320)).outcome;
        readCalls = threadReadCalls() - before - (before - first);
        done = true;
    }));
    reader->start();
    const bool finished = QTest::qWaitFor([&] { return done.load(); }, 5000);
    if (!finished && kind == QLatin1String("fifo")) {
        // Lets the blocked reader go before failing.
        const int writer = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            ::close(writer);
    }
    reader->wait();
    QVERIFY2(finished, "the read waited on the path");
    QCOMPARE(outcome, OutsidePicture::Outcome::Unreadable);
    // Refused on what it is, before anything is read from it.
    QCOMPARE(readCalls, qint64(0));
}

QTEST_MAIN(tst_HugePictures)
#include "tst_hugepictures.moc"
