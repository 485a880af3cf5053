// The message input: dropped and pasted pictures, files and text, read back
// from the document the way the sender reads it.

#include "immessagepage/textedit.h"

#include "helpers/failurebox.h"

#include "smalldisk.h"
#include "vornuserdatamgr.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QtTest>

// Lets a QVariant hold the state, which addColumn() and QFETCH need. The macro has to stand
// outside any namespace.
Q_DECLARE_METATYPE(SmallDisk::State)

namespace {

struct InsertedImage
{
    QString name;
    QSize size;
};

// Lists the pictures in document order. QTextDocument holds a picture as a character with an image
// format, so the walk goes through each block's fragments and passes over those whose format is no
// image format. Equal pictures side by side share one fragment and count once.
QList<InsertedImage> insertedImages(const QTextDocument *document)
{
    QList<InsertedImage> images;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextImageFormat format = it.fragment().charFormat().toImageFormat();
            if (!format.isValid())
                continue;
            // This is the picture the document shows under that name, which can be smaller than
            // the file of the same name. A name without a resource gives a null image of size 0 by
            // 0.
            const QImage image =
                document->resource(QTextDocument::ImageResource, QUrl(format.name())).value<QImage>();
            images.append({format.name(), image.size()});
        }
    }
    return images;
}

QStringList names(const QList<InsertedImage> &images)
{
    QStringList list;
    for (const InsertedImage &image : images)
        list.append(image.name);
    return list;
}

// The format is given explicitly, so the content is PNG whatever the suffix says. A failing
// QVERIFY leaves only this helper: the failure is recorded, but the caller carries on.
void writePng(const QString &path, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QVERIFY(image.save(path, "PNG"));
}

void writeText(const QString &path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("just words, no picture\n");
}

} // namespace

// Each test drops, pastes or inserts something into a fresh TextEdit, then reads the document back
// and, where files are written, looks at the disk. The tests share the source files in m_files,
// the user data folder below m_base and the VornUserDataMgr singleton that points to it, so a test
// that redirects the singleton has to put it back.
class TstTextEdit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void droppedFiles_data();
    void droppedFiles();
    void pastedImageDataGetsNewFileEachTime();
    void pastedImageOnAFullDiskIsNotInserted_data();
    void pastedImageOnAFullDiskIsNotInserted();
    void richTextPastesPlain();
    void emptyDataIsAcceptedAndInsertsNothing();
    void insertHelpers();
    void largeDroppedPictureGoesAsReducedCopy();
    void pastedImageDataIsScaledDown();
    void textLimit_data();
    void textLimit();

private:
    void paste(Imx::TextEdit &edit, QMimeData *data);

    // Root of the user data, under which the editor's own copies are saved.
    QTemporaryDir m_base;
    // Source files that the tests drop, paste or insert. They are written once, so a test must
    // leave them unchanged.
    QTemporaryDir m_files;
};

void TstTextEdit::initTestCase()
{
    QVERIFY(m_base.isValid());
    QVERIFY(m_files.isValid());
    // Base folder and user are set before a test asks for a picture folder, which keeps the files
    // inside the temporary directory.
    VornUserDataMgr::getInstance()->setBaseDir(m_base.path());
    VornUserDataMgr::getInstance()->setCurrentUserId(QStringLiteral("24"));
    writePng(m_files.filePath("one.png"), QSize(640, 480));
    writePng(m_files.filePath("two.png"), QSize(100, 50));
    // This file and fake.png below contradict their suffixes: one is a picture named as text, the
    // other is text named as a picture.
    writePng(m_files.filePath("picture-named.txt"), QSize(30, 30));
    writeText(m_files.filePath("notes.txt"));
    writeText(m_files.filePath("fake.png"));
}

// Runs before each test function and each data row. Removing the folder lets a test count the
// files it caused, such as the exactly two expected after two pastes.
void TstTextEdit::init()
{
    QDir(VornUserDataMgr::getInstance()->getImSrcSourceDir(false)).removeRecursively();
}

// Goes through the real clipboard, which takes ownership of the data. The caller must therefore
// allocate it with new, must not delete it, and needs a new object for each paste.
void TstTextEdit::paste(Imx::TextEdit &edit, QMimeData *data)
{
    QApplication::clipboard()->setMimeData(data);
    edit.paste();
}

void TstTextEdit::droppedFiles_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("inserted");
    QTest::addColumn<QList<QSize>>("sizes");

    // The document shows 640 by 480 at half size, 320 by 240, while 100 by 50 stays as it is. The
    // names remain the paths of the dropped files.
    QTest::newRow("two pictures, thumbnails named by path")
        << QStringList{"one.png", "two.png"} << QStringList{"one.png", "two.png"}
        << QList<QSize>{QSize(320, 240), QSize(100, 50)};
    QTest::newRow("text file") << QStringList{"notes.txt"} << QStringList{} << QList<QSize>{};
    // The content decides, not the suffix: this text is refused although it is called .png, and
    // the next row's picture is taken although it is called .txt.
    QTest::newRow("text file with a picture suffix") << QStringList{"fake.png"} << QStringList{} << QList<QSize>{};
    QTest::newRow("picture with a text suffix")
        << QStringList{"picture-named.txt"} << QStringList{"picture-named.txt"} << QList<QSize>{QSize(30, 30)};
    // missing.png is never written, so this row shows that neither an unreadable path nor a text
    // file keeps the good picture out.
    QTest::newRow("picture among others")
        << QStringList{"notes.txt", "two.png", "missing.png"} << QStringList{"two.png"} << QList<QSize>{QSize(100, 50)};
}

void TstTextEdit::droppedFiles()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, inserted);
    QFETCH(QList<QSize>, sizes);

    QList<QUrl> urls;
    for (const QString &file : files)
        urls.append(QUrl::fromLocalFile(m_files.filePath(file)));
    QStringList expected;
    for (const QString &file : inserted)
        expected.append(m_files.filePath(file));

    Imx::TextEdit edit(nullptr, QStringLiteral("dropTarget"));
    edit.resize(400, 200);
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    // The events only borrow the data, so it can live on the stack here. The clipboard below takes
    // ownership and gets a heap object.
    QMimeData data;
    data.setUrls(urls);
    const QPoint at = edit.viewport()->rect().center();
    // A drop is preceded by a drag entering the widget, so both events are sent, and to the
    // viewport, where a scroll area receives them.
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(edit.viewport(), &enter);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(edit.viewport(), &drop);

    const QList<InsertedImage> images = insertedImages(edit.document());
    // Comparing the names first also guards the loop below: a wrong count returns here, before
    // sizes is indexed. Each row needs as many sizes as inserted names.
    QCOMPARE(names(images), expected);
    for (int i = 0; i < images.size(); ++i)
        QCOMPARE(images.at(i).size, sizes.at(i));
    // A refused file must not leave its path or address behind as text either.
    if (expected.isEmpty())
        QVERIFY(edit.document()->toPlainText().isEmpty());

    // Pasting the same files gives the same result.
    Imx::TextEdit pasted;
    auto *clip = new QMimeData;
    clip->setUrls(urls);
    paste(pasted, clip);
    QCOMPARE(names(insertedImages(pasted.document())), expected);
}

// Pastes the same image twice and expects two separate files, so neither picture in the message
// depends on the other's file.
void TstTextEdit::pastedImageDataGetsNewFileEachTime()
{
    Imx::TextEdit edit;
    QImage picture(800, 600, QImage::Format_RGB32);
    picture.fill(Qt::red);
    for (int i = 0; i < 2; ++i) {
        auto *data = new QMimeData;
        data->setImageData(picture);
        paste(edit, data);
    }
    const QDir folder(VornUserDataMgr::getInstance()->getImSrcSourceDir(false));
    const QStringList saved = folder.entryList({"*.png"}, QDir::Files, QDir::Name);
    QCOMPARE(saved.size(), 2);

    const QList<InsertedImage> images = insertedImages(edit.document());
    QCOMPARE(images.size(), 2);
    QStringList inserted = names(images);
    // The folder listing is ordered by name and the document by insertion, so the names are sorted
    // before the two are compared.
    inserted.sort();
    QCOMPARE(inserted, (QStringList{folder.filePath(saved.at(0)), folder.filePath(saved.at(1))}));
    for (const InsertedImage &image : images) {
        // The document shows 800 by 600 scaled by 0.4, which gives 320 by 240.
        QCOMPARE(image.size, QSize(320, 240));
        QCOMPARE(QImage(image.name).size(), QSize(800, 600)); // the file keeps the full picture
    }
}

void TstTextEdit::pastedImageOnAFullDiskIsNotInserted_data()
{
    QTest::addColumn<SmallDisk::State>("state");
    QTest::newRow("full disk") << SmallDisk::Full;
    QTest::newRow("read-only disk") << SmallDisk::ReadOnly;
}

// A pasted picture whose file did not reach the disk whole never joins the
// message (it would be sent cut), and leaves no file behind.
void TstTextEdit::pastedImageOnAFullDiskIsNotInserted()
{
    QFETCH(SmallDisk::State, state);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    SmallDisk disk;
    const QString root = dir.filePath(QStringLiteral("disk"));
    // Mounting may not be possible on the machine, which is a reason to skip and not to fail.
    if (!disk.mount(root, 1024))
        QSKIP(qPrintable(QStringLiteral("no small disk of the test's own: %1").arg(disk.errorString())));
    VornUserDataMgr *users = VornUserDataMgr::getInstance();
    users->setBaseDir(root);
    // The singleton outlives this test, and QVERIFY and QCOMPARE return early, so a guard restores
    // the base folder. It is declared after disk and dir and so runs before either is destroyed.
    const auto restore = qScopeGuard([&] { users->setBaseDir(m_base.path()); });
    const QString folder = users->getImSrcSourceDir(false);
    // The folder is made while the disk still takes writes. Once the disk is full or read-only,
    // the paste would fail for lack of a folder instead.
    QVERIFY(QDir().mkpath(folder));
    QVERIFY2(disk.setState(state), qPrintable(disk.errorString()));

    Imx::TextEdit edit;
    QImage picture(400, 300, QImage::Format_RGB32);
    picture.fill(Qt::red);
    auto *data = new QMimeData;
    data->setImageData(picture);
    paste(edit, data);
    QCOMPARE(insertedImages(edit.document()).size(), 0);
    // Hidden entries are listed too, so a leftover temporary file with a leading dot would also be
    // noticed.
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());

    // With room again, the same paste goes in, its file whole.
    QVERIFY2(disk.makeRoom(), qPrintable(disk.errorString()));
    auto *again = new QMimeData;
    again->setImageData(picture);
    paste(edit, again);
    const QList<InsertedImage> images = insertedImages(edit.document());
    // The same editor is used for both pastes, so a count of one also shows that the refused paste
    // added nothing.
    QCOMPARE(images.size(), 1);
    QCOMPARE(QImage(images.first().name).size(), QSize(400, 300));
}

// A picture with one side over the maximum is replaced by a scaled copy in the editor's temporary
// folder, and the original stays untouched. Only the width is too large here, so the height of 200
// shrinks in the same ratio.
void TstTextEdit::largeDroppedPictureGoesAsReducedCopy()
{
    const QString huge = m_files.filePath(QStringLiteral("huge.png"));
    writePng(huge, QSize(5000, 200));
    // Declared outside the block so that the file can still be looked for after the editor is
    // gone.
    QString copy;
    {
        Imx::TextEdit edit;
        auto *data = new QMimeData;
        data->setUrls({QUrl::fromLocalFile(huge), QUrl::fromLocalFile(m_files.filePath("two.png"))});
        paste(edit, data);
        const QStringList inserted = names(insertedImages(edit.document()));
        QCOMPARE(inserted.size(), 2);
        copy = inserted.first();
        QVERIFY(copy != huge);
        // The added x serves as a file name for absolutePath() to cut off. With a trailing slash
        // on the folder, what remains is the folder in the same form as the left side.
        QCOMPARE(QFileInfo(copy).absolutePath(),
                 QFileInfo(VornUserDataMgr::getInstance()->getImSrcSourceDir(true) + QStringLiteral("x")).absolutePath());
        const QSize reduced = QSize(5000, 200).scaled(Imx::TextEdit::kMaxPictureSide, Imx::TextEdit::kMaxPictureSide,
                                                      Qt::KeepAspectRatio);
        QCOMPARE(QImage(copy).size(), reduced);
        // The set holds only the copy. Were two.png in it, removeTempPictures() would delete a
        // file that belongs to the user.
        QCOMPARE(edit.tempPictures(), QSet<QString>{copy});
        // A picture within the maximum goes as it is.
        QCOMPARE(inserted.at(1), m_files.filePath("two.png"));
        // The input's owner removes the copy once the content is gone.
        edit.removeTempPictures();
        QVERIFY(edit.tempPictures().isEmpty());
    }
    // The dropped file itself stays.
    QVERIFY(!QFile::exists(copy));
    QCOMPARE(QImage(huge).size(), QSize(5000, 200));
}

// Pasted image data is reduced before it is saved, so the file itself has the smaller size. With
// the ratio kept, the width of 7000 becomes kMaxPictureSide and the height 5/7 of that.
void TstTextEdit::pastedImageDataIsScaledDown()
{
    Imx::TextEdit edit;
    QImage picture(7000, 5000, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    auto *data = new QMimeData;
    data->setImageData(picture);
    paste(edit, data);
    const QList<InsertedImage> images = insertedImages(edit.document());
    QCOMPARE(images.size(), 1);
    QCOMPARE(QImage(images.first().name).size(),
             QSize(7000, 5000).scaled(Imx::TextEdit::kMaxPictureSide, Imx::TextEdit::kMaxPictureSide,
                                      Qt::KeepAspectRatio));
    // Releasing takes the file out of the editor's set, so the removeTempPictures() that follows
    // leaves it alone. From then on the caller has to delete it.
    QVERIFY(edit.releaseTempPicture(images.first().name));
    edit.removeTempPictures();
    // Taken over: the caller removes it once sent.
    QVERIFY(QFile::exists(images.first().name));
    QVERIFY(QFile::remove(images.first().name));
}

// The rows rest on one sum: the text that stays, plus the pasted text, plus one closing break must
// be below the limit. So 1998 + 1 = 1999 passes and 1999 + 1 = 2000 is refused. A limit of 0
// switches the check off.
void TstTextEdit::textLimit_data()
{
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("pictures");
    QTest::addColumn<bool>("selectAll");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<bool>("accepted");
    const QString x1998(1998, QLatin1Char('x'));
    QTest::newRow("no limit set") << 0 << QString() << 0 << false << QString(5000, QLatin1Char('x')) << true;
    QTest::newRow("1998 and the break stay under 2000") << 2000 << QString() << 0 << false << x1998 << true;
    QTest::newRow("1999 and the break reach 2000") << 2000 << QString() << 0 << false << x1998 + QLatin1Char('x') << false;
    QTest::newRow("each line counts its break") << 2000 << QString() << 0 << false << QStringLiteral("x\n").repeated(1000)
                                                << false;
    // Raw, this is 2997 characters. With CR LF as one break it is 999 * 2 = 1998, plus the closing
    // break 1999.
    QTest::newRow("CR LF is one break") << 2000 << QString() << 0 << false << QStringLiteral("x\r\n").repeated(999)
                                        << true;
    // 1000 + 1000 + 1 = 2001, although either half alone would fit.
    QTest::newRow("what is there counts") << 2000 << QString(1000, QLatin1Char('a')) << 0 << false
                                          << QString(1000, QLatin1Char('x')) << false;
    // The selected 1500 characters go away, leaving 1501 to count. Added up they would give 3001.
    QTest::newRow("a selection is replaced") << 2000 << QString(1500, QLatin1Char('a')) << 0 << true
                                             << QString(1500, QLatin1Char('x')) << true;
    // 1995 + 1 = 1996 is accepted. If each of the five pictures counted as a character, the sum
    // would be 2001 and the paste would be refused.
    QTest::newRow("pictures are no text") << 2000 << QString() << 5 << false << QString(1995, QLatin1Char('x'))
                                          << true;
    QTest::newRow("beside pictures the text still counts") << 2000 << QString(1000, QLatin1Char('a')) << 5 << false
                                                           << QString(1000, QLatin1Char('x')) << false;
    // All 1000 characters and three pictures are replaced, so only 1998 + 1 = 1999 counts.
    QTest::newRow("a selection frees only its text") << 2000 << QString(1000, QLatin1Char('a')) << 3 << true
                                                     << QString(1998, QLatin1Char('x')) << true;
}

void TstTextEdit::textLimit()
{
    QFETCH(int, limit);
    QFETCH(QString, before);
    QFETCH(int, pictures);
    QFETCH(bool, selectAll);
    QFETCH(QString, pasted);
    QFETCH(bool, accepted);
    QStringList boxes;
    // The hook collects title and text for the checks below. It refers to the local list, so it
    // must be cleared before this function returns. A check added between here and the clearing
    // could return early and leave it dangling.
    Imx::FailureBox::setTestHook([&](const QString &title, const QString &text) { boxes << title + QLatin1Char('|') + text; });
    Imx::TextEdit edit;
    edit.setTextLimit(limit);
    edit.setPlainText(before);
    edit.moveCursor(QTextCursor::End);
    for (int i = 0; i < pictures; ++i)
        edit.insertImageFile(m_files.filePath("two.png"));
    // Each picture appears in the plain text as one object replacement character, so comparing
    // with this string also shows whether the pictures are still there.
    const QString prior = edit.toPlainText();
    if (selectAll)
        edit.selectAll();
    else
        edit.moveCursor(QTextCursor::End);
    auto *data = new QMimeData;
    data->setText(pasted);
    paste(edit, data);
    Imx::FailureBox::setTestHook({});
    if (accepted) {
        QVERIFY(boxes.isEmpty());
        QString expected = (selectAll ? QString() : prior) + pasted;
        // The document gives its line breaks back as a single LF, whichever form was pasted.
        expected.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        QCOMPARE(edit.toPlainText(), expected);
    } else {
        // The box names 2000 as the maximum, which matches because the refused rows all use that
        // limit.
        QCOMPARE(boxes, QStringList{QStringLiteral("系统提示|发送消息字符超过2000，请重新输入！")});
        // A refusal is complete: no shortened part of the text goes in, and what was there stays.
        QCOMPARE(edit.toPlainText(), prior);
    }
}

// The clipboard offers HTML and plain text together, as browsers do, and the editor has to take
// the plain one.
void TstTextEdit::richTextPastesPlain()
{
    Imx::TextEdit edit;
    auto *data = new QMimeData;
    data->setHtml(QStringLiteral("<b>bold</b> <a href=\"http://a.example/\">link</a>"));
    data->setText(QStringLiteral("bold link"));
    paste(edit, data);
    QCOMPARE(edit.toPlainText(), QStringLiteral("bold link"));
    QTextCursor cursor(edit.document());
    for (int i = 0; i < edit.toPlainText().size(); ++i) {
        // charFormat() describes the character before the cursor, so the positions run from 1 to 9
        // to cover the nine characters of "bold link".
        cursor.setPosition(i + 1);
        QVERIFY(cursor.charFormat().fontWeight() <= QFont::Normal);
        QVERIFY(!cursor.charFormat().isAnchor());
    }
}

void TstTextEdit::emptyDataIsAcceptedAndInsertsNothing()
{
    Imx::TextEdit edit;
    auto *data = new QMimeData;
    // A type with no text, picture or address in it gives the editor nothing to insert.
    data->setData(QStringLiteral("application/x-unknown"), QByteArray("zz"));
    paste(edit, data);
    QVERIFY(edit.document()->isEmpty());
    QVERIFY(insertedImages(edit.document()).isEmpty());
}

// Text, emoji and picture file go in one after another at the cursor. The angle brackets have to
// survive as characters, not be read as a tag.
void TstTextEdit::insertHelpers()
{
    Imx::TextEdit edit;
    edit.insertTextAtCursor(QStringLiteral("a<b>"));
    edit.insertEmojiImage(m_files.filePath("two.png"), QSize(25, 25));
    edit.insertImageFile(m_files.filePath("one.png"));
    // Only the first four characters are compared, because the two pictures add a character each.
    QCOMPARE(edit.toPlainText().left(4), QStringLiteral("a<b>"));
    const QList<InsertedImage> images = insertedImages(edit.document());
    QCOMPARE(names(images), (QStringList{m_files.filePath("two.png"), m_files.filePath("one.png")}));
    // The emoji takes exactly the size asked for, even though 100 by 50 has another ratio. The
    // picture file gets the same 320 by 240 as when it is dropped.
    QCOMPARE(images.at(0).size, QSize(25, 25));
    QCOMPARE(images.at(1).size, QSize(320, 240));
}

QTEST_MAIN(TstTextEdit)
#include "tst_textedit.moc"
