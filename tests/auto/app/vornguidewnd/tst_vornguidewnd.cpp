/*
 * Checks the guide window from outside: where its button sits, which clicks emit
 * signalClicGuideButton, and how setGuideImage() treats the path it is given. The button and the
 * picture label are reached with findChild(), the button by its object name guide_bt, so a renamed
 * button breaks these tests. Geometry and clicks are checked once the window is exposed.
 */
#include "vornguidewnd.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QtTest>

#include <sys/stat.h>

class tst_VornGuideWnd : public QObject
{
    Q_OBJECT

private slots:
    void buttonPlacement_data();
    void buttonPlacement();
    void clicks_data();
    void clicks();
    void pictureScaledToWindowOnce();
    void onlyRegularFilesAreRead_data();
    void onlyRegularFilesAreRead();
};

void tst_VornGuideWnd::buttonPlacement_data()
{
    QTest::addColumn<QRect>("guide");
    QTest::addColumn<QRect>("button");
    // A QRect made of two points includes both, so this is 201 wide and 37 high. The left edge is
    // half the guide's width less 100: 1280 / 2 - 100 = 540. For the odd width 1361 / 2 is cut to
    // 680, which gives 580. The last row of the button is the guide's height less 37: 720 - 37 =
    // 683.
    QTest::newRow("1280x720 at the top") << QRect(0, 0, 1280, 720) << QRect(QPoint(540, 647), QPoint(740, 683));
    QTest::newRow("odd width") << QRect(0, 0, 1361, 840) << QRect(QPoint(580, 767), QPoint(780, 803));
    // The bottom edge is taken in the parent: a guide placed lower moves the button down.
    QTest::newRow("placed 100 lower") << QRect(0, 100, 1280, 720) << QRect(QPoint(540, 747), QPoint(740, 783));
}

void tst_VornGuideWnd::buttonPlacement()
{
    QFETCH(QRect, guide);
    QFETCH(QRect, button);
    QWidget parent;
    parent.resize(2000, 1200);
    VornGuideWnd wnd(&parent);
    wnd.setGeometry(guide);
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    auto *bt = wnd.findChild<QPushButton *>(QStringLiteral("guide_bt"));
    QVERIFY(bt);
    QCOMPARE(bt->text(), QStringLiteral("我知道了"));
    QCOMPARE(bt->geometry(), button);
    QCOMPARE(bt->size(), QSize(201, 37));
}

void tst_VornGuideWnd::clicks_data()
{
    QTest::addColumn<bool>("onButton");
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("emitted");
    QTest::newRow("left on picture") << false << int(Qt::LeftButton) << 1;
    QTest::newRow("right on picture") << false << int(Qt::RightButton) << 0;
    QTest::newRow("middle on picture") << false << int(Qt::MiddleButton) << 0;
    // One signal and not two: a click on the button must not count as a click on the picture
    // behind it as well.
    QTest::newRow("left on button") << true << int(Qt::LeftButton) << 1;
}

void tst_VornGuideWnd::clicks()
{
    QFETCH(bool, onButton);
    QFETCH(int, button);
    QFETCH(int, emitted);
    VornGuideWnd wnd(nullptr);
    wnd.resize(1280, 720);
    wnd.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wnd));
    QSignalSpy spy(&wnd, &VornGuideWnd::signalClicGuideButton);
    // The cast gives both branches of the conditional one type; QPushButton and QLabel pointers
    // have no common type by themselves.
    QWidget *target = onButton ? static_cast<QWidget *>(wnd.findChild<QPushButton *>(QStringLiteral("guide_bt")))
                               : wnd.findChild<QLabel *>();
    QVERIFY(target);
    QTest::mouseClick(target, Qt::MouseButton(button), Qt::NoModifier, target->rect().center());
    QCOMPARE(spy.count(), emitted);
}

void tst_VornGuideWnd::pictureScaledToWindowOnce()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("guide.png"));
    QImage source(64, 32, QImage::Format_RGB32);
    source.fill(QColor(10, 200, 30));
    QVERIFY(source.save(path));

    VornGuideWnd wnd(nullptr);
    wnd.resize(640, 360);
    wnd.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wnd));
    // The window has to have its size before the picture is set, because the picture is scaled at
    // that moment. The 64x32 source is stretched to 640x360, so its 2:1 shape is not kept.
    wnd.setGuideImage(path);
    auto *label = wnd.findChild<QLabel *>();
    QCOMPARE(label->pixmap(Qt::ReturnByValue).size(), QSize(640, 360));
    QCOMPARE(label->pixmap(Qt::ReturnByValue).toImage().pixelColor(320, 180), QColor(10, 200, 30));
    wnd.resize(800, 500);
    // A later resize leaves the pixmap at 640x360; it is not scaled again to 800x500.
    QCOMPARE(label->pixmap(Qt::ReturnByValue).size(), QSize(640, 360));
}

void tst_VornGuideWnd::onlyRegularFilesAreRead_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("fifo") << "fifo";
    QTest::newRow("folder") << "folder";
    QTest::newRow("missing") << "missing";
    QTest::newRow("not a picture") << "text";
}

// A path that is not a regular picture file leaves the guide without a
// picture, at once: a FIFO is never opened (nothing would ever write to it).
void tst_VornGuideWnd::onlyRegularFilesAreRead()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Every kind uses the same .png name, so the name cannot give away what lies behind it. For
    // "missing" nothing is created at all.
    QString path = dir.filePath(QStringLiteral("guide.png"));
    if (kind == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(path));
    } else if (kind == QLatin1String("text")) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not a picture");
    }
    VornGuideWnd wnd(nullptr);
    wnd.resize(640, 360);
    QElapsedTimer timer;
    timer.start();
    wnd.setGuideImage(path);
    // Opening a FIFO for reading blocks until a writer comes. The bound catches a slow call; a
    // blocked one would not even reach this line.
    QVERIFY(timer.elapsed() < 2000);
    auto *label = wnd.findChild<QLabel *>();
    QVERIFY(label->pixmap(Qt::ReturnByValue).isNull());
}

QTEST_MAIN(tst_VornGuideWnd)
#include "tst_vornguidewnd.moc"
