/*
 * Drives the image window through its slots, key events and the file system, then checks the
 * label, the viewer's state and the messages shown. Before a test function or data row runs,
 * init() makes a new temporary folder and collects the window's information notices in
 * m_information; cleanup() takes both away again. Message boxes are answered by a BoxRecorder on
 * the test's stack, which has to exist before the action that raises a box. The usual path is to
 * write pictures into the folder, show one with openImageFile(), and then step, turn, zoom or
 * delete. File dialogs are answered by a handler armed just before the slot that opens them.
 */
#include "imageviewer/imagemainwindow.h"
#include "imageviewer/qimageviewer.h"
#include "imageviewer/qscrollareawithmargins.h"

#include "custommsgbox.h"
#include "modalhelpers.h"
#include "titlebar.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include <memory>

namespace {

// A picture whose every pixel differs from its neighbours, so that a turn or
// a mirror shows in the pixels.
QImage patternImage(int width, int height)
{
    // RGB32 has no transparency, and PNG stores it without loss, so a picture read back can be
    // compared pixel by pixel with this one.
    QImage image(width, height, QImage::Format_RGB32);
    // The remainder keeps each channel within 0 to 255. Pixel (0,0) is black, (1,0) is (37, 5, 0)
    // and (0,1) is (11, 71, 0), so exchanged rows and columns show at once.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (x * 5 + y * 71) % 256, (x * y) % 256));
    return image;
}

QImage plainImage(int width, int height, QColor colour)
{
    // A new QImage holds uninitialised memory; fill() gives all its pixels a defined colour.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Answers every CustomMsgBox with `answer` and keeps its text.
class BoxRecorder
{
public:
    // The hook answers any dialog it is handed with the same value, but records just those that
    // are a CustomMsgBox. While a recorder lives, a box cannot block the test.
    explicit BoxRecorder(int answer = QMessageBox::Ok)
        : m_scope([texts = m_texts, titles = m_titles, answer](BaseDialog *dialog) {
            if (auto *box = qobject_cast<CustomMsgBox *>(dialog)) {
                texts->append(box->label()->text());
                // A box without a title bar adds an empty string, so that titles and texts stay
                // the same length and an index means the same box in both.
                titles->append(box->getTilte() ? box->getTilte()->titleLabel()->text() : QString());
            }
            return answer;
        })
    {
    }
    // Returns a copy: a list fetched earlier does not grow when another box comes.
    QStringList texts() const { return *m_texts; }
    QStringList titles() const { return *m_titles; }

private:
    // Both lists have to be declared before m_scope. Members are initialised in declaration order,
    // and the hook given to m_scope copies these two pointers.
    std::shared_ptr<QStringList> m_texts = std::make_shared<QStringList>();
    std::shared_ptr<QStringList> m_titles = std::make_shared<QStringList>();
    // As the last member it is destroyed first, while both lists still exist.
    ModalHelpers::ExecHookScope m_scope;
};

// Gives the expected texts when the same message must come several times in a row; a count of 0
// gives an empty list.
QStringList repeated(int count, const QString &text)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << text;
    return list;
}

// A window that closes with Escape, as the chat window does, and counts the
// other keys it gets.
class EscapeClosing : public QWidget
{
public:
    // Escape is not counted, since its branch returns before the increment.
    int keys = 0;

protected:
    // The base class is not called, so the event stays accepted and does not travel on to a parent
    // widget.
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Escape) {
            close();
            return;
        }
        ++keys;
    }
};

// One notice caught by the hook that init() installs. The widget the notice belongs to is not
// kept.
struct Information
{
    QString title;
    QString text;
};

} // namespace

// Qt Test runs the private slots in the order declared here, and a slot with a _data companion
// once for each row, with init() and cleanup() around every row.
class tst_ImageViewer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void windowFrame();
    void zoomAndTurnSteps_data();
    void zoomAndTurnSteps();
    void fourTurnsGiveTheSamePixels_data();
    void fourTurnsGiveTheSamePixels();
    void zeroSizedBoxGivesEmptyImage();
    void enlargeStopsAtTheLongSideLimit();
    void everyStepReadsTheFileAgain();
    void secondImageResetsZoomAndTurn();
    void suffixDecidesFolderMembership_data();
    void suffixDecidesFolderMembership();
    void steppingWrapsWithNotice();
    void vanishedFilesAreSkipped_data();
    void vanishedFilesAreSkipped();
    void everyFileVanished();
    void deleteThenStep_data();
    void deleteThenStep();
    void unreadableFileReportsOpenFailed();
    void pathWithoutSlashLoadsNothing();
    void toolWithoutPictureAsksForOne();
    void openSlotStartsInPictures();
    void keysBeforeTheViewerIsActiveAreItsOwn();
    void failedFetchKeepsWhatWasShown();

private:
    QString writeImage(const QString &name, const QImage &image);
    // A file that starts as a PNG and then is not one; empty when it could not be written.
    QString writeBroken(const QString &name);
    // Shows a red picture of 25 x 15 in window, told of nothing; the path of
    // a file beside it that no reader takes, or empty.
    QString showPictureBesideBroken(ImageMainWindow &window);
    // Writes three pictures and returns their names in the viewer's folder order.
    QStringList writeThree(ImageMainWindow &window);

    // Lives as long as the test object, because the environment set in initTestCase() points into
    // it for the whole run.
    QTemporaryDir m_home;
    // Replaced in init(), so paths kept from one row mean nothing in the next.
    std::unique_ptr<QTemporaryDir> m_dir;
    QList<Information> m_information;
};

void tst_ImageViewer::initTestCase()
{
    QVERIFY(m_home.isValid());
    // The picture folder comes from the user's folders: keep them ours.
    qputenv("HOME", m_home.path().toUtf8());
    // Qt looks in the XDG configuration folder for the user's own choice of folders, so changing
    // HOME alone could still lead to a picture folder elsewhere.
    qputenv("XDG_CONFIG_HOME", m_home.filePath(QStringLiteral("config")).toUtf8());
}

void tst_ImageViewer::init()
{
    // A leftover picture would spoil the tests that count the folder's files, such as those that
    // expect exactly 2 or 3.
    m_dir = std::make_unique<QTemporaryDir>();
    m_information.clear();
    // The hook is static and captures this test object, so it applies to every ImageMainWindow
    // until cleanup() clears it.
    ImageMainWindow::setInformationHook([this](QWidget *, const QString &title, const QString &text) {
        m_information.append({title, text});
    });
}

void tst_ImageViewer::cleanup()
{
    // Qt Test calls cleanup() after a failed check too, so the hook does not leak into the next
    // test.
    ImageMainWindow::setInformationHook(nullptr);
    m_dir.reset();
}

// Derives the file format from the last suffix, in any case: "c.JPG" is written as JPEG,
// "c.jpg.png" as PNG. An existing file of that name is replaced, which
// everyStepReadsTheFileAgain() relies on.
QString tst_ImageViewer::writeImage(const QString &name, const QImage &image)
{
    const QString path = m_dir->filePath(name);
    const QByteArray suffix = QFileInfo(name).suffix().toLower().toLatin1();
    // Qt writes no GIF: such a file holds a PNG, read by its contents.
    const QByteArray format = suffix == "jpg" ? QByteArray("JPEG")
        : suffix == "gif"                    ? QByteArray("PNG")
                                             : suffix.toUpper();
    // A failed save gives just a warning; the path is returned all the same, and the caller's own
    // checks have to notice.
    if (!image.save(path, format.constData()))
        qWarning() << "could not write" << path;
    return path;
}

QString tst_ImageViewer::writeBroken(const QString &name)
{
    const QString path = m_dir->filePath(name);
    QFile file(path);
    // Opening with WriteOnly creates the file, and write() takes the text up to its closing NUL. A
    // negative result is an error, reported to the caller as an empty path.
    if (!file.open(QIODevice::WriteOnly) || file.write("\x89PNG\r\n\x1a\nnot really") < 0)
        return QString();
    return path;
}

// QVERIFY returns without a value and so cannot stand in a function with a result. An empty string
// reports the failure instead, and callers must check for it before going on.
QString tst_ImageViewer::showPictureBesideBroken(ImageMainWindow &window)
{
    const QString good = writeImage(QStringLiteral("good.png"), plainImage(25, 15, Qt::red));
    const QString broken = writeBroken(QStringLiteral("broken.png"));
    window.openImageFile(good);
    // A notice at this point means that even the good picture was refused, which would make the
    // caller's later count of notices worthless.
    return m_information.isEmpty() ? broken : QString();
}

QStringList tst_ImageViewer::writeThree(ImageMainWindow &window)
{
    // The widths 30, 31 and 32 make the three pictures distinguishable by the size of the label
    // alone.
    writeImage(QStringLiteral("one.png"), plainImage(30, 20, Qt::red));
    writeImage(QStringLiteral("two.png"), plainImage(31, 20, Qt::green));
    writeImage(QStringLiteral("three.png"), plainImage(32, 20, Qt::blue));
    window.openImageFile(m_dir->filePath(QStringLiteral("one.png")));
    QStringList names;
    // The order is taken from the viewer itself, so tests speak of positions 0 to 2 and need not
    // know how the folder is sorted.
    for (const QFileInfo &file : window.viewer()->folderFiles())
        names << file.fileName();
    return names;
}

void tst_ImageViewer::windowFrame()
{
    ImageMainWindow window;
    QCOMPARE(window.objectName(), QStringLiteral("ImageMainWindow"));
    TitleBar *title = window.getTilte();
    QVERIFY(title);
    QCOMPARE(title->objectName(), QStringLiteral("ImageMainWindowTitleBar"));
    // The program's own name, in the title bar and for the window manager.
    QCOMPARE(title->titleLabel()->text(), QStringLiteral("青禾理财"));
    QCOMPARE(window.windowTitle(), QStringLiteral("青禾理财"));
    QCOMPARE(title->height(), 30);
    // Both low bits must be set; the other bits are free to change.
    QCOMPARE(window.windowsFlags() & 3, 3);

    const QList<QAction *> actions = window.toolBar()->actions();
    // Checked before the loop, because at() must not be called with an index beyond the list.
    QCOMPARE(actions.size(), 4);
    const QStringList texts{"LeftSpin", "RightSpin", "Enlarge", "Lessen"};
    const QStringList tips{"To Left.", "To Right.", "To Enlarge.", "To Lessen."};
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(actions.at(i)->text(), texts.at(i));
        QCOMPARE(actions.at(i)->statusTip(), tips.at(i));
        QVERIFY(!actions.at(i)->icon().isNull());
    }
    // A missing resource raises no error; it merely yields a null pixmap, so each one is loaded
    // and tested.
    for (const char *icon : {"toLeft", "toRight", "large", "small", "help"})
        QVERIFY(!QPixmap(QStringLiteral(":/clientImQss/img/imageviewer/%1.png").arg(icon)).isNull());

    // This is the label's size without a picture. Other tests use 200 x 100 as the sign that
    // nothing is shown.
    QCOMPARE(window.pictureLabel()->size(), QSize(200, 100));
    QVERIFY(window.aboutBox()->isHidden());

    window.resize(640, 480);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // In a scroll area the viewport sits between the content and the area, hence two steps up. Any
    // other nesting makes the cast null and stops the test here.
    auto *area = qobject_cast<QScrollAreaWithMargins *>(window.pictureLabel()->parentWidget()->parentWidget());
    QVERIFY(area);
    // The viewport must lie 10 pixels inside on all four sides: an area of 400 x 300 has a
    // viewport of 380 x 280 at (10, 10). The window must be shown first, or the layout has not
    // settled.
    QCOMPARE(area->viewport()->geometry(), area->rect().adjusted(10, 10, -10, -10));

    window.aboutTriggered();
    QVERIFY(window.aboutBox()->isVisible());
    QCOMPARE(window.aboutBox()->size(), QSize(320, 240));
    window.aboutBox()->close();

    // Escape closes it, wherever the focus is inside it.
    window.activateWindow();
    // Activation is asynchronous, and the application has a focus widget just while one of its
    // windows is active.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    window.pictureLabel()->parentWidget()->setFocus();
    // If nothing has the focus the key goes to the window itself, since keyClick() needs a widget.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window, Qt::Key_Escape);
    QTRY_VERIFY(window.isHidden());

    // Given an owner it is still a window of its own, over the owner.
    QWidget owner;
    // Declared after its owner and so destroyed before it. In the other order the owner would try
    // to delete an object that lives on the stack.
    ImageMainWindow owned(&owner);
    QVERIFY(owned.isWindow());
}

void tst_ImageViewer::zoomAndTurnSteps_data()
{
    QTest::addColumn<QString>("steps"); // E enlarge, L lessen, R right, T left
    QTest::addColumn<QList<QSize>>("pictures"); // the shown picture after each step
    QTest::addColumn<QList<QSize>>("sizes");    // the unturned display size after each step

    // Enlarging takes 12/10 of each side and lessening 8/10, fractions dropped. From 400 x 300
    // come 480 x 360 and 576 x 432; then 460.8 x 345.6 becomes 460 x 345.
    const QSize s400(400, 300), s480(480, 360), s576(576, 432), s460(460, 345);
    QTest::newRow("enlarge, enlarge, lessen")
        << "EEL" << QList<QSize>{s480, s576, s460} << QList<QSize>{s480, s576, s460};
    QTest::newRow("lessen from natural")
        << "L" << QList<QSize>{QSize(320, 240)} << QList<QSize>{QSize(320, 240)};
    // The turn exchanges the sides of the shown picture, 480 x 360 to 360 x 480, while the display
    // size is kept unturned and stays 480 x 360.
    QTest::newRow("turning keeps the zoom")
        << "ER" << QList<QSize>{s480, QSize(360, 480)} << QList<QSize>{s480, s480};
    // The zoom is applied to the unturned size, 400 x 300 to 480 x 360, and the earlier turn then
    // gives 360 x 480.
    QTest::newRow("zooming keeps the turn")
        << "TE" << QList<QSize>{QSize(300, 400), QSize(360, 480)} << QList<QSize>{s400, s480};
    QTest::newRow("left after right")
        << "RT" << QList<QSize>{QSize(300, 400), s400} << QList<QSize>{s400, s400};
}

void tst_ImageViewer::zoomAndTurnSteps()
{
    QFETCH(QString, steps);
    QFETCH(QList<QSize>, pictures);
    QFETCH(QList<QSize>, sizes);

    const QString path = writeImage(QStringLiteral("picture.png"), patternImage(400, 300));
    ImageMainWindow window;
    window.openImageFile(path);
    QVERIFY(m_information.isEmpty());
    QCOMPARE(window.pictureLabel()->size(), QSize(400, 300));
    QCOMPARE(window.pictureLabel()->pixmap(Qt::ReturnByValue).size(), QSize(400, 300));
    QImageViewer *viewer = window.viewer();

    // Made after the picture is open, so the check at the end covers the steps alone: none of them
    // may raise a box.
    BoxRecorder boxes;
    for (int i = 0; i < steps.size(); ++i) {
        switch (steps.at(i).toLatin1()) {
        case 'E': window.toEnlargeActionTriggered(); break;
        case 'L': window.toLessenActionTriggered(); break;
        case 'R': window.toRightActionTriggered(); break;
        case 'T': window.toLeftActionTriggered(); break;
        }
        // The viewer's pixmap, the label's pixmap and the label's size are checked apart, since a
        // label does not resize itself when it gets a new pixmap.
        QCOMPARE(viewer->pixmap().size(), pictures.at(i));
        QCOMPARE(window.pictureLabel()->pixmap(Qt::ReturnByValue).size(), pictures.at(i));
        QCOMPARE(window.pictureLabel()->size(), pictures.at(i));
        QCOMPARE(QSize(viewer->imageWidth(), viewer->imageHeight()), sizes.at(i));
    }
    QVERIFY(boxes.texts().isEmpty());
}

void tst_ImageViewer::fourTurnsGiveTheSamePixels_data()
{
    QTest::addColumn<QString>("turns");
    QTest::addColumn<bool>("sameAsStart");
    QTest::newRow("four right") << "RRRR" << true;
    QTest::newRow("four left") << "TTTT" << true;
    QTest::newRow("right, left") << "RT" << true;
    // 270 degrees less 90 leaves 180. The size is then that of the start while the pixels differ,
    // which a comparison of sizes alone would miss.
    QTest::newRow("three right, then left") << "RRRT" << false;
}

void tst_ImageViewer::fourTurnsGiveTheSamePixels()
{
    QFETCH(QString, turns);
    QFETCH(bool, sameAsStart);

    const QImage original = patternImage(40, 30);
    const QString path = writeImage(QStringLiteral("pattern.png"), original);
    ImageMainWindow window;
    window.openImageFile(path);
    // A pixmap may come back in another format, and images of different formats do not compare
    // equal, so both sides are brought to RGB32.
    const QImage start = window.viewer()->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
    // Proves that loading alone neither scales nor changes the picture; otherwise the comparisons
    // after the turns would say nothing.
    QCOMPARE(start, original);

    for (const QChar turn : turns) {
        if (turn == QLatin1Char('R'))
            window.toRightActionTriggered();
        else
            window.toLeftActionTriggered();
    }
    const QImage end = window.viewer()->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(end == start, sameAsStart);
    if (!sameAsStart) {
        // Two quarter turns: every pixel sits mirrored through the centre.
        QCOMPARE(end.size(), original.size());
        // After half a turn, pixel (x, y) comes from (39 - x, 29 - y): (0, 0) from (39, 29), and
        // (39, 0) from (0, 29).
        QCOMPARE(end.pixel(0, 0), original.pixel(39, 29));
        QCOMPARE(end.pixel(39, 0), original.pixel(0, 29));
    }

    // One right turn is clockwise: the bottom-left pixel comes to the top left.
    window.openImageFile(path);
    // Opening the file again has reset the turns made in the loop, so exactly one turn is measured
    // here.
    window.toRightActionTriggered();
    const QImage right = window.viewer()->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(right.size(), QSize(30, 40));
    // Clockwise, pixel (x, y) of the 30 x 40 result comes from (y, 29 - x) of the original: (0, 0)
    // from (0, 29), and (29, 0) from (0, 0).
    QCOMPARE(right.pixel(0, 0), original.pixel(0, 29));
    QCOMPARE(right.pixel(29, 0), original.pixel(0, 0));
}

void tst_ImageViewer::zeroSizedBoxGivesEmptyImage()
{
    const QString path = writeImage(QStringLiteral("small.png"), patternImage(10, 8));
    ImageMainWindow window;
    window.openImageFile(path);
    QImageViewer *viewer = window.viewer();

    BoxRecorder boxes;
    int steps = 0;
    // With fractions dropped, 1 * 8 / 10 is 0, so repeated lessening ends at nothing. The bound of
    // 20 keeps a size that sticks above 0 from looping forever.
    while (viewer->imageWidth() != 0 && steps < 20) {
        window.toLessenActionTriggered();
        ++steps;
    }
    QVERIFY(steps < 20);
    QCOMPARE(viewer->imageHeight(), 0);
    QVERIFY(viewer->pixmap().isNull());
    QCOMPARE(window.pictureLabel()->size(), QSize(0, 0));
    QVERIFY(window.pictureLabel()->pixmap(Qt::ReturnByValue).isNull());
    // Reaching size 0 counts as a normal result, not as a missing picture, so no box may appear.
    QVERIFY(boxes.texts().isEmpty());

    // The next step starts again from the picture's own size.
    window.toEnlargeActionTriggered();
    // 12/10 of 10 x 8 is 12 x 9 with the fraction dropped. Fitting 10 x 8 into that box keeps the
    // height 9 and gives the width 9 * 10 / 8 = 11, so 11 x 9 is expected.
    const QSize expected = QSize(10, 8).scaled(12, 9, Qt::KeepAspectRatio);
    QCOMPARE(viewer->pixmap().size(), expected);
    QCOMPARE(window.pictureLabel()->size(), expected);
}

void tst_ImageViewer::enlargeStopsAtTheLongSideLimit()
{
    QCOMPARE(QImageViewer::kMaxZoomSide, 16384);
    // Within the side a picture is read at, so the zoom starts from its own size.
    const QString path = writeImage(QStringLiteral("wide.png"), plainImage(2000, 5, Qt::gray));
    QImageViewer viewer;
    // Uses the viewer without its window. A result of 0 means success, whereas the stepping
    // methods give -1 when there is nothing to show.
    QCOMPARE(viewer.openFile(QString(), QString(), QString(), path), 0);
    int previous = 2000;
    QCOMPARE(viewer.imageWidth(), previous);
    // 2000 * 1.2^12 is about 17,800, past the limit of 16384. Rounding the height down slows the
    // growth a little, and 16 steps leave room for that.
    for (int step = 0; step < 16; ++step) {
        QCOMPARE(viewer.enlarge(), 0);
        QVERIFY(viewer.imageWidth() <= QImageViewer::kMaxZoomSide);
        QVERIFY(viewer.imageWidth() >= previous);
        QCOMPARE(viewer.pixmap().width(), viewer.imageWidth());
        previous = viewer.imageWidth();
    }
    // Stopped just below the limit (the proportion rounds the height down)
    // and stays there.
    const QSize stopped(viewer.imageWidth(), viewer.imageHeight());
    // 16384 * 9 / 10 is 14745, so the width must end between 14746 and 16384; stopping far too
    // early would fail here.
    QVERIFY(stopped.width() > QImageViewer::kMaxZoomSide * 9 / 10);
    // The picture is 400 times as wide as high, so the width follows the whole-number height: a
    // height of 40 gives 16000, while 41 would give 16400, above the limit.
    QCOMPARE(stopped.width() / stopped.height(), 400);
    // An enlargement that cannot grow any further still reports success and leaves the size as it
    // was.
    QCOMPARE(viewer.enlarge(), 0);
    QCOMPARE(QSize(viewer.imageWidth(), viewer.imageHeight()), stopped);
    QCOMPARE(viewer.pixmap().size(), stopped);
    // Reducing still works from there.
    QCOMPARE(viewer.lessen(), 0);
    // Seen on 16000 x 40: the result is 12800 x 32, still exactly 400 to 1, so no rounding
    // disturbs the width.
    QCOMPARE(viewer.imageWidth(), stopped.width() * 8 / 10);
}

void tst_ImageViewer::everyStepReadsTheFileAgain()
{
    const QString path = writeImage(QStringLiteral("changing.png"), plainImage(20, 10, Qt::red));
    ImageMainWindow window;
    window.openImageFile(path);
    QCOMPARE(window.viewer()->pixmap().toImage().pixelColor(0, 0), QColor(Qt::red));
    // Same name, new contents. The turn below must show blue, which proves that a step works from
    // the file and not from pixels kept in memory.
    writeImage(QStringLiteral("changing.png"), plainImage(20, 10, Qt::blue));
    window.toRightActionTriggered();
    QCOMPARE(window.viewer()->pixmap().toImage().pixelColor(0, 0), QColor(Qt::blue));
}

void tst_ImageViewer::secondImageResetsZoomAndTurn()
{
    const QString first = writeImage(QStringLiteral("a.png"), patternImage(40, 30));
    const QString second = writeImage(QStringLiteral("b.png"), patternImage(50, 20));
    ImageMainWindow window;
    window.openImageFile(first);
    window.toEnlargeActionTriggered();
    window.toRightActionTriggered();
    // Emptied on purpose: a non-null icon after the second opening then shows that openImageFile()
    // set it again.
    window.getTilte()->iconButton()->setIcon(QIcon());
    window.openImageFile(second);
    QVERIFY(!window.getTilte()->iconButton()->icon().isNull());
    QCOMPARE(window.viewer()->angle(), 0);
    // Had the zoom and turn of the first picture been kept, 50 x 20 would appear as 24 x 60.
    QCOMPARE(window.viewer()->pixmap().size(), QSize(50, 20));
    QCOMPARE(window.pictureLabel()->size(), QSize(50, 20));
}

void tst_ImageViewer::suffixDecidesFolderMembership_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("listed");
    QTest::newRow("jpg") << "c.jpg" << true;
    QTest::newRow("jpeg") << "c.jpeg" << true;
    QTest::newRow("gif") << "c.gif" << true;
    QTest::newRow("bmp") << "c.bmp" << true;
    // Suffixes are compared with their case. Such a file opens and is shown, but it is not among
    // the pictures that stepping goes through.
    QTest::newRow("upper-case JPG") << "c.JPG" << false;
    QTest::newRow("mixed-case Png") << "c.Png" << false;
    QTest::newRow("two dots") << "c.jpg.png" << true;
}

void tst_ImageViewer::suffixDecidesFolderMembership()
{
    QFETCH(QString, name);
    QFETCH(bool, listed);
    writeImage(QStringLiteral("a.png"), plainImage(10, 10, Qt::red));
    writeImage(QStringLiteral("b.png"), plainImage(10, 10, Qt::green));
    // Two listed pictures are always present, so the folder has 3 entries when the tested name
    // counts and 2 when it does not.
    const QString path = writeImage(name, plainImage(12, 10, Qt::blue));

    ImageMainWindow window;
    window.openImageFile(path);
    QImageViewer *viewer = window.viewer();
    // Shown either way.
    QCOMPARE(viewer->pixmap().size(), QSize(12, 10));
    QCOMPARE(viewer->folderFiles().size(), listed ? 3 : 2);
    // A negative index marks a shown file that is not in the folder list.
    QCOMPARE(viewer->getFileCurIndex() >= 0, listed);
    QCOMPARE(viewer->currentIndex() >= 0, listed);
    if (listed)
        return;
    BoxRecorder boxes;
    // From an unlisted file there is no neighbour to go to: the user is asked to open a picture,
    // and the shown file stays.
    window.nextActionTriggered();
    QCOMPARE(boxes.texts(), QStringList{QStringLiteral("Open a image, please!")});
    QCOMPARE(boxes.titles(), QStringList{QStringLiteral("系统提示")});
    QCOMPARE(viewer->filePath(), path);
}

void tst_ImageViewer::steppingWrapsWithNotice()
{
    ImageMainWindow window;
    const QStringList names = writeThree(window);
    QCOMPARE(names.size(), 3);
    QImageViewer *viewer = window.viewer();
    const QString folder = viewer->folderPath();

    window.openImageFile(folder + '/' + names.at(2));
    BoxRecorder boxes;
    window.nextActionTriggered();
    // The notice accompanies the wrap and does not replace it: position 2 is left for position 0
    // in the same step.
    QCOMPARE(boxes.texts(), QStringList{QStringLiteral("This is the last image.")});
    QCOMPARE(viewer->filePath(), folder + '/' + names.at(0));
    QCOMPARE(viewer->currentIndex(), 0);
    // The expected size is read from disk independently, so the label must show the very file that
    // filePath() names.
    QCOMPARE(window.pictureLabel()->size(), QImage(viewer->filePath()).size());

    window.nextActionTriggered();
    QCOMPARE(viewer->filePath(), folder + '/' + names.at(1));
    // Still the one box from the wrap; an ordinary step from 0 to 1 is silent.
    QCOMPARE(boxes.texts().size(), 1);

    // The first step back goes from 1 to 0 without a box, the second wraps from 0 to 2 with the
    // notice.
    window.lastActionTriggered();
    window.lastActionTriggered();
    QCOMPARE(boxes.texts().last(), QStringLiteral("This is the first image."));
    QCOMPARE(viewer->filePath(), folder + '/' + names.at(2));
}

void tst_ImageViewer::vanishedFilesAreSkipped_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("vanished");
    QTest::addColumn<bool>("forward");
    QTest::addColumn<int>("shown");      // position in the original order
    QTest::addColumn<QStringList>("boxes");
    QTest::newRow("next vanished") << 0 << 1 << true << 2 << QStringList{};
    // Position 2 is gone, so the search from 1 runs over the end, gives the notice and arrives at
    // 0.
    QTest::newRow("last vanished")
        << 1 << 2 << true << 0 << QStringList{QStringLiteral("This is the last image.")};
    QTest::newRow("previous vanished") << 2 << 1 << false << 0 << QStringList{};
    QTest::newRow("first vanished")
        << 1 << 0 << false << 2 << QStringList{QStringLiteral("This is the first image.")};
}

void tst_ImageViewer::vanishedFilesAreSkipped()
{
    QFETCH(int, start);
    QFETCH(int, vanished);
    QFETCH(bool, forward);
    QFETCH(int, shown);
    QFETCH(QStringList, boxes);

    ImageMainWindow window;
    const QStringList names = writeThree(window);
    QImageViewer *viewer = window.viewer();
    window.openImageFile(m_dir->filePath(names.at(start)));
    // Removed after the opening, so the viewer's list still names the file and stepping has to
    // find out that it is gone.
    QVERIFY(QFile::remove(m_dir->filePath(names.at(vanished))));

    BoxRecorder recorder;
    if (forward)
        window.nextActionTriggered();
    else
        window.lastActionTriggered();
    QCOMPARE(recorder.texts(), boxes);
    QCOMPARE(QFileInfo(viewer->filePath()).fileName(), names.at(shown));
    // Skipping also takes the vanished entry out of the list, from 3 files to 2.
    QCOMPARE(viewer->folderFiles().size(), 2);
}

void tst_ImageViewer::everyFileVanished()
{
    ImageMainWindow window;
    const QStringList names = writeThree(window);
    QImageViewer *viewer = window.viewer();
    for (const QString &name : names)
        QVERIFY(QFile::remove(m_dir->filePath(name)));

    BoxRecorder boxes;
    // Called on the viewer directly to see the result code: with all three files gone the search
    // must end with -1 and an empty list, not go round forever.
    QCOMPARE(viewer->showNext(), -1);
    QVERIFY(viewer->folderFiles().isEmpty());
    // Stepping in an already empty list, in either direction, must also end with -1.
    QCOMPARE(viewer->showNext(), -1);
    QCOMPARE(viewer->showPrevious(), -1);
    window.nextActionTriggered();
    QCOMPARE(boxes.texts().last(), QStringLiteral("Open a image, please!"));
}

void tst_ImageViewer::deleteThenStep_data()
{
    QTest::addColumn<int>("current");
    QTest::addColumn<bool>("forward");
    QTest::addColumn<int>("shown");
    QTest::addColumn<QStringList>("boxes"); // after the delete question
    // Positions are those of the original three. The place of the deleted file is remembered: next
    // goes to 2 and previous to 0, so no neighbour is passed over.
    QTest::newRow("middle, next") << 1 << true << 2 << QStringList{};
    QTest::newRow("middle, previous") << 1 << false << 0 << QStringList{};
    QTest::newRow("last, next")
        << 2 << true << 0 << QStringList{QStringLiteral("This is the last image.")};
    QTest::newRow("first, previous")
        << 0 << false << 2 << QStringList{QStringLiteral("This is the first image.")};
    QTest::newRow("first, next") << 0 << true << 1 << QStringList{};
}

void tst_ImageViewer::deleteThenStep()
{
    QFETCH(int, current);
    QFETCH(bool, forward);
    QFETCH(int, shown);
    QFETCH(QStringList, boxes);

    ImageMainWindow window;
    const QStringList names = writeThree(window);
    QImageViewer *viewer = window.viewer();
    const QString doomed = m_dir->filePath(names.at(current));
    window.openImageFile(doomed);

    {
        // The block ends this recorder before the next one is made, so that the second deletion is
        // answered with Ok and not with Cancel.
        BoxRecorder cancel(QMessageBox::Cancel);
        window.deleteActionTriggered();
        QCOMPARE(cancel.texts(), QStringList{QStringLiteral("Do you want to delete this image?")});
        QVERIFY(QFile::exists(doomed));
    }

    BoxRecorder recorder;
    window.deleteActionTriggered();
    QVERIFY(!QFile::exists(doomed));
    QCOMPARE(viewer->folderFiles().size(), 2);
    // After a deletion the window returns to its empty state and does not move on to a neighbour
    // by itself.
    QCOMPARE(window.pictureLabel()->size(), QSize(200, 100));
    QVERIFY(window.pictureLabel()->pixmap(Qt::ReturnByValue).isNull());

    // The deleted picture cannot be turned any more.
    window.toRightActionTriggered();
    QCOMPARE(recorder.texts().last(), QStringLiteral("Open a image, please!"));

    if (forward)
        window.nextActionTriggered();
    else
        window.lastActionTriggered();
    // The recorder has been running since the confirmed deletion: first the question, then the
    // refusal of the turn, and last whatever the step itself says.
    const QStringList expected = QStringList{QStringLiteral("Do you want to delete this image?"),
                                             QStringLiteral("Open a image, please!")}
        + boxes;
    QCOMPARE(recorder.texts(), expected);
    QCOMPARE(QFileInfo(viewer->filePath()).fileName(), names.at(shown));
    QVERIFY(!viewer->pixmap().isNull());

    // Deleting again with the file gone asks for a picture instead.
    QVERIFY(QFile::remove(viewer->filePath()));
    window.deleteActionTriggered();
    QCOMPARE(recorder.texts().last(), QStringLiteral("Open a image, please!"));
}

void tst_ImageViewer::unreadableFileReportsOpenFailed()
{
    ImageMainWindow window;
    const QString broken = showPictureBesideBroken(window);
    QVERIFY(!broken.isEmpty());
    // Emptied so that the null check further down can tell that a failed opening leaves the icon
    // alone.
    window.getTilte()->iconButton()->setIcon(QIcon());

    window.openImageFile(broken);
    QCOMPARE(m_information.size(), 1);
    QCOMPARE(m_information.at(0).title, QStringLiteral("Error"));
    QCOMPARE(m_information.at(0).text, QStringLiteral("Open a file failed!"));
    // The previous picture stays; the icon is left alone.
    QCOMPARE(window.pictureLabel()->pixmap(Qt::ReturnByValue).size(), QSize(25, 15));
    QVERIFY(window.getTilte()->iconButton()->icon().isNull());

    // Cleared so that the count of 1 belongs to the missing file, which is reported just as an
    // unreadable one is.
    m_information.clear();
    window.openImageFile(m_dir->filePath(QStringLiteral("missing.png")));
    QCOMPARE(m_information.size(), 1);
}

void tst_ImageViewer::pathWithoutSlashLoadsNothing()
{
    ImageMainWindow window;
    // Without a folder part nothing is loaded and nothing is reported, unlike a missing file
    // inside a folder.
    window.openImageFile(QStringLiteral("no-folder.png"));
    QVERIFY(m_information.isEmpty());
    QVERIFY(window.viewer()->filePath().isEmpty());
    QCOMPARE(window.pictureLabel()->size(), QSize(200, 100));
}

void tst_ImageViewer::toolWithoutPictureAsksForOne()
{
    ImageMainWindow window;
    BoxRecorder boxes;
    window.toLeftActionTriggered();
    window.toRightActionTriggered();
    window.toEnlargeActionTriggered();
    window.toLessenActionTriggered();
    window.nextActionTriggered();
    window.lastActionTriggered();
    window.deleteActionTriggered();
    // Seven tools were triggered, and each must ask exactly once.
    QCOMPARE(boxes.texts(), repeated(7, QStringLiteral("Open a image, please!")));
    QCOMPARE(boxes.titles(), repeated(7, QStringLiteral("系统提示")));
    QCOMPARE(window.pictureLabel()->size(), QSize(200, 100));

    // Closing forgets the picture.
    const QString path = writeImage(QStringLiteral("p.png"), plainImage(20, 20, Qt::red));
    window.openImageFile(path);
    window.closeActionTriggered();
    QCOMPARE(window.pictureLabel()->size(), QSize(200, 100));
    window.toEnlargeActionTriggered();
    // Seven boxes from before plus one from enlarging after the close; opening and closing added
    // none.
    QCOMPARE(boxes.texts().size(), 8);
}

void tst_ImageViewer::openSlotStartsInPictures()
{
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // Confirms that the environment of initTestCase() took effect before a folder is created
    // there.
    QVERIFY(pictures.startsWith(m_home.path()));
    QVERIFY(QDir().mkpath(pictures));

    ImageMainWindow window;
    BoxRecorder boxes;
    // Shared with the handler, which therefore holds valid memory however long it is kept.
    auto seen = std::make_shared<QString>();
    // Must be armed before the slot is called, because the modal dialog blocks there until it is
    // answered.
    auto answered = ModalHelpers::answerNextModal([seen](QWidget *w) {
        if (auto *dialog = qobject_cast<QFileDialog *>(w))
            *seen = dialog->directory().absolutePath();
        // The folder is read first and the dialog dismissed afterwards; without the dismissal the
        // slot would not return.
        ModalHelpers::dismiss()(w);
    });
    window.openActionTriggered();
    QVERIFY(*answered);
    QCOMPARE(*seen, QDir(pictures).absolutePath());
    // A dialog left without a choice is reported in a message box, not through the information
    // hook.
    QCOMPARE(boxes.texts(), QStringList{QStringLiteral("Open a file failed!")});

    // A picked file is shown.
    const QString path = writeImage(QStringLiteral("picked.png"), plainImage(33, 22, Qt::red));
    auto picked = ModalHelpers::answerNextModal(ModalHelpers::pickFile(path));
    window.openActionTriggered();
    QVERIFY(*picked);
    QCOMPARE(window.viewer()->filePath(), path);
    QCOMPARE(window.pictureLabel()->size(), QSize(33, 22));
}


// Shown for a picture still on its way, and not yet given the keys by the
// window manager: the keys typed into the window it was opened from are the
// viewer's; Escape closes the viewer and not that window. Once the viewer
// has been active, or after a later click there, that window has its keys
// again.
void tst_ImageViewer::keysBeforeTheViewerIsActiveAreItsOwn()
{
    EscapeClosing chat;
    chat.resize(300, 200);
    chat.show();
    QVERIFY(QTest::qWaitForWindowActive(&chat));
    ImageMainWindow viewer(&chat);
    viewer.show();
    chat.activateWindow();
    QTRY_VERIFY_WITH_TIMEOUT(chat.isActiveWindow(), 10000);

    // From here on, keys typed into the chat window go to the viewer, although the chat window is
    // the active one.
    viewer.waitForFile(&chat);
    QCOMPARE(viewer.pictureLabel()->text(), ImageMainWindow::waitingText());
    QTest::keyClick(&chat, Qt::Key_A);
    QCOMPARE(chat.keys, 0);
    QTest::keyClick(&chat, Qt::Key_Escape);
    QVERIFY(chat.isVisible());
    QVERIFY(!viewer.isVisible());
    // Closing ends the taking of keys, so the next letter reaches the chat window again and raises
    // its count to 1.
    QVERIFY(!viewer.takingKeys());
    QTest::keyClick(&chat, Qt::Key_A);
    QCOMPARE(chat.keys, 1);

    // Active once: from then on the viewer gets its keys itself.
    viewer.waitForFile(&chat);
    viewer.show();
    viewer.activateWindow();
    // A window it owns counts as active with it: the viewer's own state.
    QTRY_VERIFY_WITH_TIMEOUT(viewer.isActiveWindow(), 10000);
    // Having been active once is enough, and it holds although the viewer stays open.
    QVERIFY(!viewer.takingKeys());
    QTest::keyClick(&chat, Qt::Key_A);
    QCOMPARE(chat.keys, 2);

    // A click in the chat window well after the one that opened the viewer.
    chat.activateWindow();
    QTRY_VERIFY_WITH_TIMEOUT(chat.isActiveWindow(), 10000);
    viewer.waitForFile(&chat);
    QVERIFY(viewer.takingKeys());
    QTest::mouseClick(&chat, Qt::LeftButton);
    // A click this soon may be the second half of the double click that opened the viewer, so it
    // does not hand the keys back.
    QVERIFY(viewer.takingKeys());
    // Waits until a click can no longer belong to that double click, with 50 ms to spare.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    QTest::mouseClick(&chat, Qt::LeftButton);
    QVERIFY(!viewer.takingKeys());
    // The keys belong to the chat window again, so Escape closes it and leaves the viewer open.
    QTest::keyClick(&chat, Qt::Key_Escape);
    QVERIFY(!chat.isVisible());
    QVERIFY(viewer.isVisible());
}

// The fetch of the picture fails, or the file fetched cannot be read: told
// as an unreadable file is, and the picture shown before stays.
void tst_ImageViewer::failedFetchKeepsWhatWasShown()
{
    ImageMainWindow window;
    const QString broken = showPictureBesideBroken(window);
    QVERIFY(!broken.isEmpty());

    // The waiting text takes the place of the picture in the label, so a failure has to bring the
    // picture back, not merely leave it alone.
    window.waitForFile(nullptr);
    QCOMPARE(window.pictureLabel()->text(), ImageMainWindow::waitingText());
    window.fileNotFetched();
    QCOMPARE(m_information.size(), 1);
    QCOMPARE(m_information.at(0).text, QStringLiteral("Open a file failed!"));
    QCOMPARE(window.pictureLabel()->pixmap(Qt::ReturnByValue).size(), QSize(25, 15));

    // Second case: the fetch succeeds but the file cannot be read. The notices are not cleared in
    // between, hence the count of 2.
    window.waitForFile(nullptr);
    window.openImageFile(broken);
    QCOMPARE(m_information.size(), 2);
    QCOMPARE(window.pictureLabel()->pixmap(Qt::ReturnByValue).size(), QSize(25, 15));
}

// Widgets need a QApplication, which this macro creates before it runs the slots.
QTEST_MAIN(tst_ImageViewer)
#include "tst_imageviewer.moc"
