/*
 * Tests the emoji picker: the grid that paints pictures from a folder and reports the one pressed,
 * and the window around it. Most tests write coloured pictures into a temporary folder, point the
 * grid's static folder setting at it and only then create the widgets, because the folder is read
 * when the table is built. The grid has twelve columns and rows 32 pixels high, and cell order
 * follows file name order, so a test can work out the expected index from a position. Painting is
 * checked by pixel colour and pressing through the callback. The last test reads the pictures
 * shipped beside the program.
 */
#include "emoji/imemojiwnd.h"
#include "emoji/impaintpixmap.h"

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The code of an emoji: the hexadecimal text of its UTF-8 bytes.
QString emojiCode(uint codePoint)
{
    // For example, U+1F600 is F0 9F 98 80 in UTF-8 and gives "f09f9880". toHex() writes lower
    // case, which the file names have to match.
    const char32_t ucs4[] = {static_cast<char32_t>(codePoint)};
    return QString::fromUcs4(ucs4, 1).toUtf8().toHex();
}

// A distinct, fully opaque colour per picture, so that a painted cell tells
// which picture it holds.
QColor colourOf(int index)
{
    // Index 0 has hue 0 and index 1 has hue 37, and the brightness shifts as well. The detour
    // through rgb() matters because QColor's comparison includes the colour model: an HSV colour
    // would never equal one read from a pixel.
    return QColor(QColor::fromHsv((index * 37) % 360, 200, 120 + (index * 13) % 120).rgb());
}

// What the grid's callback hands over for one press.
struct PickedEmoji
{
    QString path;
    QString code;
};

} // namespace

class tst_EmojiPicker : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void heightFollowsRows_data();
    void heightFollowsRows();
    void missingFolderKeepsFormSize();
    void cellsStartAtTruncatedTwelfths();
    void pressReportsTheCellUnderTheMouse_data();
    void pressReportsTheCellUnderTheMouse();
    void pressingAgainReportsAgain();
    void baseNameUpToFirstDotAndLaterNameWins();
    void fileThatIsNoPictureStillTakesACell();
    void shippedPicturesAreNamedByTheirCode();

private:
    // Writes `count` emoji pictures (U+1F600 onwards) into a fresh folder
    // and points the picker at it; returns the codes in name order.
    QStringList makeEmojiFolder(int count);
    // Needs the folder from makeEmojiFolder(), so that has to be called first.
    void addFile(const QString &name, const QByteArray &bytes);

    // Owns the folder and deletes it on reset, so it must live as long as a test uses the files in
    // it.
    std::unique_ptr<QTemporaryDir> m_dir;
};

QStringList tst_EmojiPicker::makeEmojiFolder(int count)
{
    m_dir = std::make_unique<QTemporaryDir>();
    QStringList codes;
    for (int i = 0; i < count; ++i) {
        QImage picture(28, 28, QImage::Format_ARGB32);
        picture.fill(colourOf(i));
        const QString code = emojiCode(0x1F600 + static_cast<uint>(i));
        picture.save(m_dir->filePath(code + QStringLiteral(".png")), "PNG");
        codes << code;
    }
    IMPaintPixmap::setEmojiFolder(m_dir->path());
    // The grid orders its cells by file name. These codes are equally long and rise with the code
    // point, so codes.at(i) is also the picture painted with colourOf(i).
    codes.sort();
    return codes;
}

void tst_EmojiPicker::addFile(const QString &name, const QByteArray &bytes)
{
    QFile file(m_dir->filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

void tst_EmojiPicker::cleanup()
{
    // The folder setting is static and outlives each test. It is reset before the directory is
    // deleted, so the next test does not start out pointing at a folder that is gone.
    IMPaintPixmap::setEmojiFolder(QString());
    m_dir.reset();
}

// The height is the number of rows, rounded up, times 32. Thirteen files need 2 rows and give 64;
// thirty need 3 and give 96.
void tst_EmojiPicker::heightFollowsRows_data()
{
    QTest::addColumn<int>("files");
    QTest::addColumn<int>("height");
    QTest::newRow("empty folder") << 0 << 0;
    QTest::newRow("one cell") << 1 << 32;
    QTest::newRow("one full row") << 12 << 32;
    QTest::newRow("thirteen") << 13 << 64;
    QTest::newRow("thirty") << 30 << 96;
}

void tst_EmojiPicker::heightFollowsRows()
{
    QFETCH(int, files);
    QFETCH(int, height);
    makeEmojiFolder(files);

    IMPaintPixmap grid(nullptr);
    QSignalSpy spy(&grid, &IMPaintPixmap::signalMiniHeightChanged);
    grid.initPixmapList();
    // The height is announced exactly once per load, even for an empty folder, where it is 0.
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), height);
    QCOMPARE(grid.getEmojiMap().size(), files);

    IMEmojiWnd picker(nullptr);
    picker.show();
    QVERIFY(QTest::qWaitForWindowExposed(&picker));
    // The window adds 10 pixels to the grid's height and is always 400 wide here. Equal minimum
    // and maximum sizes keep the user from resizing it.
    QCOMPARE(picker.size(), QSize(400, height + 10));
    QCOMPARE(picker.minimumSize(), picker.maximumSize());
    QCOMPARE(picker.getEmojiMap().size(), files);
    QCOMPARE(picker.objectName(), QStringLiteral("IMEmojiWnd"));
    QCOMPARE(picker.paintPixmap()->objectName(), QStringLiteral("IMPaintPixmap"));
}

// A missing folder is not treated like an empty one: no height is announced, so the window keeps
// its initial size instead of shrinking to 400 x 10.
void tst_EmojiPicker::missingFolderKeepsFormSize()
{
    QTemporaryDir parent;
    IMPaintPixmap::setEmojiFolder(parent.filePath(QStringLiteral("no-such-folder")));
    int calls = 0;
    IMEmojiWnd picker([&calls](const QString &, const QString &) { ++calls; });
    QSignalSpy spy(picker.paintPixmap(), &IMPaintPixmap::signalMiniHeightChanged);
    // The picker did its own loading before the spy was attached, so the load is repeated here for
    // the spy to watch.
    picker.paintPixmap()->initPixmapList();
    QCOMPARE(spy.count(), 0);
    QVERIFY(picker.getEmojiMap().isEmpty());
    QCOMPARE(picker.size(), QSize(222, 72));
    picker.show();
    QVERIFY(QTest::qWaitForWindowExposed(&picker));
    QTest::mouseClick(picker.paintPixmap(), Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(calls, 0);
}

void tst_EmojiPicker::cellsStartAtTruncatedTwelfths()
{
    makeEmojiFolder(30);
    IMPaintPixmap grid(nullptr);
    grid.initPixmapList();
    grid.resize(400, 96);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));

    const QImage painted = grid.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const auto colourAt = [&painted](int x, int y) { return QColor(painted.pixel(x, y)); };
    // A grab on a scaled display has more pixels than the widget has units. This stops the test
    // early there, because the positions below count in plain pixels.
    QCOMPARE(painted.width(), 400);
    // At width 400 a cell is 33 pixels wide; its picture sits 2 pixels in.
    const int starts[] = {0, 33, 66, 100, 133, 166, 200, 233, 266, 300, 333, 366};
    // A cell starts at column * 400 / 12, cut to a whole number: column 3 at 100, column 4 at 133.
    // Cells are only 33 wide, so column 2 ends at 98 and pixel 99 belongs to none.
    for (int column = 0; column < 12; ++column) {
        const int x = starts[column];
        for (int row = 0; row < 3; ++row) {
            const int index = row * 12 + column;
            const int y = row * 32 + 16;
            // The four probes enclose the picture: x + 2 and x + 30 are its first and last
            // columns, x + 1 and x + 31 lie just outside. That makes it 29 wide, the 33 of the
            // cell less 2 on each side.
            const QColor inside = colourAt(x + 2, y);
            const QColor before = colourAt(x + 1, y);
            const QColor last = colourAt(x + 30, y);
            const QColor after = colourAt(x + 31, y);
            // Thirty pictures end at index 29, so the last six cells of row 3 are empty. They must
            // not repeat the picture from the row above, which has index - 12.
            if (index >= 30) {
                QVERIFY2(inside != colourOf(index - 12), qPrintable(QString::number(index)));
                continue;
            }
            QVERIFY2(inside == colourOf(index), qPrintable(QString::number(index)));
            QVERIFY2(last == colourOf(index), qPrintable(QString::number(index)));
            QVERIFY2(before != colourOf(index), qPrintable(QString::number(index)));
            QVERIFY2(after != colourOf(index), qPrintable(QString::number(index)));
        }
        // Rows are 32 high, pictures inset 2 from top and bottom.
        QVERIFY(colourAt(x + 10, 2) == colourOf(column));
        QVERIFY(colourAt(x + 10, 1) != colourOf(column));
        QVERIFY(colourAt(x + 10, 29) == colourOf(column));
        QVERIFY(colourAt(x + 10, 30) != colourOf(column));
    }
}

void tst_EmojiPicker::pressReportsTheCellUnderTheMouse_data()
{
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<int>("index"); // -1: nothing is reported

    QTest::newRow("first cell") << QPoint(16, 16) << 0;
    QTest::newRow("first cell, last column") << QPoint(32, 0) << 0;
    QTest::newRow("second cell, first column") << QPoint(33, 0) << 1;
    QTest::newRow("third cell ends at 98") << QPoint(98, 31) << 2;
    // Column 2 covers 66 to 98 and column 3 starts at 100. A press on 99 must report neither of
    // them.
    QTest::newRow("gap before the fourth cell") << QPoint(99, 10) << -1;
    QTest::newRow("fourth cell starts at 100") << QPoint(100, 10) << 3;
    // x = 140 lies in column 4 (133 to 165) and y = 40 in row 1, so the index is 12 + 4 = 16.
    QTest::newRow("second row") << QPoint(140, 40) << 16;
    QTest::newRow("last picture") << QPoint(5 * 33 + 10, 64 + 10) << 29;
    // x = 208 is in column 6 of row 2, which is index 30, one past the last picture.
    QTest::newRow("empty tail of the last row") << QPoint(6 * 33 + 10, 64 + 10) << -1;
    QTest::newRow("far end of the last row") << QPoint(390, 90) << -1;
    QTest::newRow("below the grid") << QPoint(10, 97) << -1;
}

void tst_EmojiPicker::pressReportsTheCellUnderTheMouse()
{
    QFETCH(QPoint, pos);
    QFETCH(int, index);
    const QStringList codes = makeEmojiFolder(30);

    QList<PickedEmoji> picked;
    IMPaintPixmap grid([&picked](const QString &path, const QString &code) {
        picked.append({path, code});
    });
    grid.initPixmapList();
    // Higher than the 96 pixels of three rows, so that the row at y = 97 presses inside the widget
    // but below the grid.
    grid.resize(400, 120);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));

    QTest::mousePress(&grid, Qt::LeftButton, {}, pos);
    // Reported by the press itself, before any repaint could run.
    QCOMPARE(picked.size(), index < 0 ? 0 : 1);
    // Releasing, moving and repainting after the press must not report the same picture again; the
    // size is checked once more below.
    QTest::mouseRelease(&grid, Qt::LeftButton, {}, pos);
    QTest::mouseMove(&grid, pos + QPoint(1, 0));
    grid.repaint();
    QCoreApplication::processEvents();

    if (index < 0) {
        QVERIFY(picked.isEmpty());
        return;
    }
    QCOMPARE(picked.size(), 1);
    QCOMPARE(picked.at(0).code, codes.at(index));
    QCOMPARE(picked.at(0).path, QDir(m_dir->path()).absoluteFilePath(codes.at(index) + ".png"));
    // The reported path must be usable as it stands, so the picture is loaded from it.
    QVERIFY(!QPixmap(picked.at(0).path).isNull());
}

void tst_EmojiPicker::pressingAgainReportsAgain()
{
    const QStringList codes = makeEmojiFolder(30);
    QStringList picked;
    IMEmojiWnd picker([&picked](const QString &, const QString &code) { picked << code; });
    picker.show();
    QVERIFY(QTest::qWaitForWindowExposed(&picker));

    IMPaintPixmap *grid = picker.paintPixmap();
    QVERIFY(grid->isVisible());
    // Uses the grid's real width, which the window's layout decides. Column 1 of row 1 is index 12
    // + 1 = 13.
    const QPoint spot(grid->width() / 12 + 5, 40); // second column, second row
    QTest::mouseClick(grid, Qt::LeftButton, {}, spot);
    QCOMPARE(picked, QStringList{codes.at(13)});
    // The second click hits the same cell without any mouse move in between. It must count as a
    // new choice, not be taken for a repeat.
    QTest::mouseClick(grid, Qt::LeftButton, {}, spot);
    QCOMPARE(picked, (QStringList{codes.at(13), codes.at(13)}));
}

void tst_EmojiPicker::baseNameUpToFirstDotAndLaterNameWins()
{
    makeEmojiFolder(0);
    QImage red(8, 8, QImage::Format_RGB32);
    red.fill(Qt::red);
    QImage blue(8, 8, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    QVERIFY(red.save(m_dir->filePath(QStringLiteral("f09f9880.gif.png")), "PNG"));
    // Both files have the code f09f9880. In name order ".gif.png" comes before ".png", so the blue
    // picture is read later and replaces the red one. Three files thus leave two entries.
    QVERIFY(blue.save(m_dir->filePath(QStringLiteral("f09f9880.png")), "PNG"));
    QVERIFY(red.save(m_dir->filePath(QStringLiteral("e29da4.x.y.bmp")), "BMP"));

    IMPaintPixmap grid(nullptr);
    grid.initPixmapList();
    const QHash<QString, EmojiItem> table = grid.getEmojiMap();
    QCOMPARE(table.size(), 2);
    QVERIFY(table.contains(QStringLiteral("e29da4")));
    QCOMPARE(table.value(QStringLiteral("f09f9880")).path,
             QDir(m_dir->path()).absoluteFilePath(QStringLiteral("f09f9880.png")));
    QCOMPARE(table.value(QStringLiteral("f09f9880")).pixmap.toImage().pixelColor(0, 0),
             QColor(Qt::blue));
}

void tst_EmojiPicker::fileThatIsNoPictureStillTakesACell()
{
    makeEmojiFolder(2);
    // "ffffff" sorts after the two codes that start with "f09f", which puts this file into the
    // third cell.
    addFile(QStringLiteral("ffffff.txt"), "not a picture");

    QList<PickedEmoji> picked;
    IMPaintPixmap grid([&picked](const QString &path, const QString &code) {
        picked.append({path, code});
    });
    QSignalSpy spy(&grid, &IMPaintPixmap::signalMiniHeightChanged);
    grid.initPixmapList();
    QCOMPARE(spy.at(0).at(0).toInt(), 32);
    // The entry exists with a null pixmap. Leaving it out would move the cells that follow and
    // change the count the height is based on.
    QVERIFY(grid.getEmojiMap().value(QStringLiteral("ffffff")).pixmap.isNull());
    grid.resize(400, 32);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));

    // The third cell starts at x = 66. Nothing can be painted there, but the press must still
    // report the file.
    QTest::mouseClick(&grid, Qt::LeftButton, {}, QPoint(66 + 10, 10));
    QCOMPARE(picked.size(), 1);
    QCOMPARE(picked.at(0).code, QStringLiteral("ffffff"));
    QVERIFY(picked.at(0).path.endsWith(QStringLiteral("/ffffff.txt")));
}

void tst_EmojiPicker::shippedPicturesAreNamedByTheirCode()
{
    // No test has set a folder at this point, so the picker falls back to the one beside the
    // program.
    QCOMPARE(IMPaintPixmap::emojiFolder(),
             QCoreApplication::applicationDirPath() + QStringLiteral("/cfg/emoji"));
    IMEmojiWnd picker(nullptr);
    const QHash<QString, EmojiItem> table = picker.getEmojiMap();
    QVERIFY(table.size() >= 12);
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        // The key must decode to a single code point and encode back to the same text. Invalid
        // UTF-8 would turn into replacement characters, and upper-case digits would come back in
        // lower case, so both fail.
        const QString character = QString::fromUtf8(QByteArray::fromHex(it.key().toLatin1()));
        QCOMPARE(character.toUcs4().size(), 1);
        QCOMPARE(QString::fromLatin1(character.toUtf8().toHex()), it.key());
        QVERIFY2(!it.value().pixmap.isNull(), qPrintable(it.value().path));
        QCOMPARE(it.value().pixmap.size(), QSize(32, 32));
    }
    // Adding 11 before the whole-number division rounds the rows up: 13 pictures give 24 / 12 = 2
    // rows, so 64 + 10 = 74 pixels.
    QCOMPARE(picker.size(), QSize(400, (table.size() + 11) / 12 * 32 + 10));
}

QTEST_MAIN(tst_EmojiPicker)
#include "tst_emojipicker.moc"
