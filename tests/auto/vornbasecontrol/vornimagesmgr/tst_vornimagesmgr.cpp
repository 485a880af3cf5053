/*
 * Checks the shared picture cache in its two ways of working. Without pool workers getPixmap reads
 * a file at once and gives the picture or a null pixmap; with workers it gives null, queues the
 * read and sends pixmapReady when the result, good or bad, is in. The cache is one object for the
 * whole process, so init() empties it before each case. The order of the cases matters: nothing
 * here stops the workers once startPool() has run, so the cases that expect an immediate read come
 * first.
 */
#include "vornimagesmgr.h"

#include "heavypictures.h"
#include "threadcpu.h"
#include "threadpool/threadpool.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// PNG is lossless, so the fill colour can be compared exactly after the file has been read back.
void writePng(const QString &path, const QColor &colour)
{
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(colour);
    QVERIFY(image.save(path, "PNG"));
}

QColor colourOf(const QPixmap &pixmap)
{
    return pixmap.toImage().pixelColor(0, 0);
}

// The pool as the main window starts it; the cases before these ran
// without workers, as a part run on its own does.
void startPool()
{
    // Several cases and data rows call this, so a pool that already runs is left alone.
    if (!ThreadPool::GetInstance()->IsRunning())
        ThreadPool::GetInstance()->Init(2);
}

// Heads drawn from the cache as a list's rows draw them, 40 px each side
// by side: grey while the cache has nothing for a path.
class HeadsWidget : public QWidget
{
public:
    HeadsWidget()
    {
        // Room for ten heads; the longest list used here has eight and takes 8 * 40 = 320 px.
        resize(400, 40);
        // Asks for a repaint when a picture arrives. Without it nothing would make the widget
        // paint again after the first grey pass.
        VornImagesMgr::instance()->repaintWhenReady(this);
    }
    void setPaths(const QStringList &paths) { m_paths = paths; }
    int paints() const { return m_paints; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::gray);
        for (int i = 0; i < m_paths.size(); ++i) {
            const QPixmap head = VornImagesMgr::instance()->getPixmap(m_paths.at(i));
            if (!head.isNull())
                painter.drawPixmap(QRect(40 * i, 0, 40, 40), head);
        }
        // Raised at the end, so it counts finished paints. grab() paints through here too and adds
        // to it.
        ++m_paints;
    }

private:
    QStringList m_paths;
    int m_paints = 0;
};

// The most CPU time one repaint may take on the GUI thread; the constant after it is the longest
// wait for results. Both are in milliseconds.
constexpr qint64 kGuiMostMs = 200;
constexpr int kArrivalMs = 30000;

} // namespace

class tst_VornImagesMgr : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void singleton();
    void emptyAndMissing_data();
    void emptyAndMissing();
    void cachedCopyShared();
    void failureNotRemembered();
    void replacedFileKeepsOldUntilCleared();
    void pathIsExactKey();
    // With the pool's workers running (as in the program) from here on.
    void readOnAWorker_data();
    void readOnAWorker();
    void ownPictureAtOnce();
    void failureRememberedUntilTheFileChanges();

private:
    // Lives for the whole run, so the cases use different file names: a file left by an earlier
    // one would spoil a case that needs it missing.
    QTemporaryDir m_dir;
};

void tst_VornImagesMgr::init()
{
    // Runs before each data row as well, so count() starts from 0 although the cache outlives the
    // cases.
    VornImagesMgr::instance()->unint();
}

void tst_VornImagesMgr::singleton()
{
    QVERIFY(VornImagesMgr::instance() == VornImagesMgr::instance());
    VornImagesMgr::instance()->init();
    QCOMPARE(VornImagesMgr::instance()->count(), 0);
}

void tst_VornImagesMgr::emptyAndMissing_data()
{
    QTest::addColumn<QString>("content");
    QTest::newRow("empty path") << QString();
    QTest::newRow("missing file") << QStringLiteral("missing");
    QTest::newRow("not a picture") << QStringLiteral("garbage");
}

void tst_VornImagesMgr::emptyAndMissing()
{
    QFETCH(QString, content);
    QString path;
    if (content == QLatin1String("missing")) {
        path = m_dir.filePath(QStringLiteral("nothing.png"));
    } else if (content == QLatin1String("garbage")) {
        path = m_dir.filePath(QStringLiteral("garbage.png"));
        // Closed by its destructor at the end of this block, which writes the bytes out before
        // getPixmap reads the file.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Begins with the PNG signature, so the file passes for a PNG by its first bytes and fails
        // only when it is decoded.
        file.write("\x89PNG\r\n\x1a\nbroken");
    }
    QVERIFY(VornImagesMgr::instance()->getPixmap(path).isNull());
    // A failed read leaves no entry behind.
    QCOMPARE(VornImagesMgr::instance()->count(), 0);
}

void tst_VornImagesMgr::cachedCopyShared()
{
    const QString path = m_dir.filePath(QStringLiteral("shared.png"));
    writePng(path, Qt::red);
    const QPixmap first = VornImagesMgr::instance()->getPixmap(path);
    QVERIFY(!first.isNull());
    // With the file gone, the second call has to be answered from the cache. Equal cacheKey values
    // show that both pixmaps share one set of pixels.
    QVERIFY(QFile::remove(path));
    const QPixmap second = VornImagesMgr::instance()->getPixmap(path);
    QVERIFY(!second.isNull());
    QCOMPARE(second.cacheKey(), first.cacheKey());
    QCOMPARE(colourOf(second), QColor(Qt::red));
    QCOMPARE(VornImagesMgr::instance()->count(), 1);
}

void tst_VornImagesMgr::failureNotRemembered()
{
    const QString path = m_dir.filePath(QStringLiteral("late.png"));
    // Without workers a failure is not stored, so the call made after the file is written tries
    // again and succeeds. With workers the rule differs, as the last case shows.
    QVERIFY(VornImagesMgr::instance()->getPixmap(path).isNull());
    writePng(path, Qt::blue);
    QCOMPARE(colourOf(VornImagesMgr::instance()->getPixmap(path)), QColor(Qt::blue));
}

void tst_VornImagesMgr::replacedFileKeepsOldUntilCleared()
{
    const QString path = m_dir.filePath(QStringLiteral("replaced.png"));
    writePng(path, Qt::red);
    const QPixmap held = VornImagesMgr::instance()->getPixmap(path);
    writePng(path, Qt::green);
    // The file is green by now, but a path already in the cache is answered without a look at its
    // file.
    QCOMPARE(colourOf(VornImagesMgr::instance()->getPixmap(path)), QColor(Qt::red));

    VornImagesMgr::instance()->unint();
    QCOMPARE(VornImagesMgr::instance()->count(), 0);
    // held shares the pixel data by reference count, so emptying the cache does not take it away.
    QCOMPARE(colourOf(held), QColor(Qt::red));
    QCOMPARE(colourOf(VornImagesMgr::instance()->getPixmap(path)), QColor(Qt::green));
}

void tst_VornImagesMgr::pathIsExactKey()
{
    writePng(m_dir.filePath(QStringLiteral("twice.png")), Qt::yellow);
    // The bare file names below are looked up in the working directory, so it has to be the
    // temporary one.
    QVERIFY(QDir::setCurrent(m_dir.path()));
    const QPixmap plain = VornImagesMgr::instance()->getPixmap(QStringLiteral("twice.png"));
    // Names the same file in another spelling. Paths are not normalised, so this is a second read
    // and a second entry.
    const QPixmap dotted = VornImagesMgr::instance()->getPixmap(QStringLiteral("./twice.png"));
    QVERIFY(!plain.isNull());
    QVERIFY(!dotted.isNull());
    QCOMPARE(VornImagesMgr::instance()->count(), 2);
    QVERIFY(plain.cacheKey() != dotted.cacheKey());
}

void tst_VornImagesMgr::readOnAWorker_data()
{
    // kind picks the file to make, copies the number of paths asked for together, and readable
    // whether a picture or a refusal must come back.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("copies");
    QTest::addColumn<bool>("readable");
    QTest::newRow("ordinary PNG") << "ordinary" << 1 << true;
    // A list of contacts whose heads are each within every limit, and dear.
    QTest::newRow("8 progressive JPEGs 2500 x 2500 of noise") << "progressive-noise" << 8 << true;
    QTest::newRow("ICO of 1,000 entries naming one PNG") << "ico-repeat-1000" << 1 << false;
}

// Head icons asked for while a widget paints: the paint takes what the
// cache has, the files are read on the workers, and the widget paints again
// when the pictures (or their refusals) have come.
void tst_VornImagesMgr::readOnAWorker()
{
    QFETCH(QString, kind);
    QFETCH(int, copies);
    QFETCH(bool, readable);
    startPool();
    QString path;
    if (kind == QLatin1String("ordinary")) {
        path = m_dir.filePath(QStringLiteral("ordinary-head.png"));
        writePng(path, Qt::red);
    } else if (kind == QLatin1String("progressive-noise")) {
        path = HeavyPictures::progressiveNoise(m_dir.path());
    } else {
        path = HeavyPictures::make(m_dir.path(), kind);
    }
    QVERIFY2(!path.isEmpty(), qPrintable(kind));
    QStringList paths{path};
    // The cache goes by path, so equal content under eight names makes eight separate reads. The
    // source file is the first of them, so the loop makes seven copies.
    for (int i = 1; i < copies; ++i) {
        paths.append(m_dir.filePath(QStringLiteral("copy-%1-%2").arg(i).arg(QFileInfo(path).fileName())));
        // QFile::copy does not overwrite, so a file of that name has to go first.
        QFile::remove(paths.last());
        QVERIFY(QFile::copy(path, paths.last()));
    }

    HeadsWidget heads;
    // Shown while it has no paths: the paints of coming on screen request nothing, and the repaint
    // measured below is the first to ask.
    heads.show();
    QVERIFY(QTest::qWaitForWindowExposed(&heads));
    // The repaint the last arrival asks for may run in the same pass of the
    // event loop: the paints are counted from the signal itself.
    QSet<QString> arrived;
    int paintsAtArrival = -1;
    // Ends the connection when the case returns. The cache lives on, and the lambda refers to
    // local variables that would be gone by its next signal.
    QObject context;
    connect(VornImagesMgr::instance(), &VornImagesMgr::pixmapReady, &context, [&](const QString &one) {
        arrived.insert(one);
        // Overwritten at each arrival, so the value left belongs to the last one.
        paintsAtArrival = heads.paints();
    });
    heads.setPaths(paths);
    // repaint() paints before it returns, so the requests and the drawing fall within the measured
    // time; update() would only schedule them.
    const qint64 guiMs = ThreadCpu::msOf([&] { heads.repaint(); });
    qInfo("%s: GUI thread %lld ms of CPU", qPrintable(kind), guiMs);
    QVERIFY2(guiMs <= kGuiMostMs, QByteArray::number(guiMs));
    // The event loop has not run since the repaint, and all requests must still be open.
    QCOMPARE(VornImagesMgr::instance()->pendingCount(), copies);
    // (20, 20) is the middle of the first head. This grab paints again and asks for the same paths
    // while they are pending.
    QCOMPARE(heads.grab().toImage().pixelColor(20, 20), QColor(Qt::gray));

    // Refusals are announced as well, so the ICO row reaches its count too.
    QTRY_COMPARE_WITH_TIMEOUT(arrived.size(), copies, kArrivalMs);
    QCOMPARE(arrived, QSet<QString>(paths.begin(), paths.end()));
    QVERIFY(paintsAtArrival > 0);
    QTRY_VERIFY_WITH_TIMEOUT(heads.paints() > paintsAtArrival, 60000);

    // Asks once more for each path. Pictures now come from the cache, and a refused path gives
    // null without a new request, as the pending count of 0 confirms.
    for (const QString &each : paths)
        QCOMPARE(!VornImagesMgr::instance()->getPixmap(each).isNull(), readable);
    QCOMPARE(VornImagesMgr::instance()->pendingCount(), 0);
    QCOMPARE(VornImagesMgr::instance()->count(), readable ? copies : 0);
    // This kind has a known colour to look for; for the noise pictures only their arrival is
    // checked.
    if (kind == QLatin1String("ordinary"))
        QCOMPARE(heads.grab().toImage().pixelColor(20, 20), QColor(Qt::red));
    if (!readable)
        QCOMPARE(heads.grab().toImage().pixelColor(20, 20), QColor(Qt::gray));
}

// The program's own pictures are read at once, workers or not.
void tst_VornImagesMgr::ownPictureAtOnce()
{
    startPool();
    // A path starting with :/ is a Qt resource, compiled into the program. The pending count of 0
    // shows that it did not go through the queue.
    const QPixmap own = VornImagesMgr::instance()->getPixmap(QStringLiteral(":/tst_vornimagesmgr/own.png"));
    QVERIFY(!own.isNull());
    QCOMPARE(colourOf(own), QColor(Qt::magenta));
    QCOMPARE(VornImagesMgr::instance()->pendingCount(), 0);
}

// A path that could not be read is not read again at every paint, only
// once its file has changed (a head still being downloaded).
void tst_VornImagesMgr::failureRememberedUntilTheFileChanges()
{
    startPool();
    const QString path = m_dir.filePath(QStringLiteral("coming.png"));
    QSignalSpy ready(VornImagesMgr::instance(), &VornImagesMgr::pixmapReady);
    QVERIFY(VornImagesMgr::instance()->getPixmap(path).isNull());
    QCOMPARE(VornImagesMgr::instance()->pendingCount(), 1);
    // The failed read is announced too. The spy keeps adding up, hence the 2 further down.
    QTRY_COMPARE_WITH_TIMEOUT(ready.size(), 1, kArrivalMs);
    // Nothing has changed on disk, so the remembered refusal answers and no request is opened.
    QVERIFY(VornImagesMgr::instance()->getPixmap(path).isNull());
    QCOMPARE(VornImagesMgr::instance()->pendingCount(), 0);

    writePng(path, Qt::blue);
    // The file now exists, which opens a new request. This call still gives null; blue comes only
    // after the second signal.
    QVERIFY(VornImagesMgr::instance()->getPixmap(path).isNull());
    QCOMPARE(VornImagesMgr::instance()->pendingCount(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(ready.size(), 2, kArrivalMs);
    QCOMPARE(colourOf(VornImagesMgr::instance()->getPixmap(path)), QColor(Qt::blue));
}

QTEST_MAIN(tst_VornImagesMgr)
#include "tst_vornimagesmgr.moc"
