/*
 * Tests the process-wide skin manager CStyleSheet, then the two skin files that ship with the
 * program. The first group of slots places fixture resource files where the manager looks for
 * them, switches skins, and compares registration messages, the application style sheet, the
 * recorded code and the signal count. Each of these slots starts from the skin and files the
 * previous one left, so their order matters. The second group bypasses the manager: it registers
 * each shipped file under its own root, joins its sheets into one text and checks pictures,
 * parsing and colours. A message handler feeds two global lists that the checks read.
 */
#include "StyleSheet/stylesheet.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Both lists grow together, so g_origins.at(i) tells where g_messages.at(i) was logged. They are
// globals because a Qt message handler is a plain function with no user data.
QStringList g_messages;
QStringList g_origins;

void captureMessage(QtMsgType, const QMessageLogContext &context, const QString &text)
{
    g_messages << text;
    g_origins << QStringLiteral("%1 %2").arg(QLatin1String(context.file), QLatin1String(context.function));
}

QString appFile(const QString &name)
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + name;
}

QString fixture(const char *name)
{
    // For example, "black" gives fixture-black.rcc next to the test executable.
    return appFile(QStringLiteral("fixture-%1.rcc").arg(QLatin1String(name)));
}

// A new file rather than new bytes in the old one: a registered resource file
// may still be mapped.
bool install(const QString &from, const QString &to)
{
    // QFile::copy refuses to overwrite an existing target, so the old file has to go first. The
    // result of remove is ignored because the target may not exist yet, as on the first install.
    QFile::remove(to);
    return QFile::copy(from, to);
}

// A file that cannot be opened gives an empty string, the same as an empty file, so callers that
// need real content must check for it.
QString readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Builds the exact text the manager is expected to log, quotes included, so whole message lists
// can be compared, order and result as well.
QString registered(const QString &path, bool ok)
{
    return QStringLiteral("registerResource: \"%1\" %2").arg(path, ok ? "true" : "false");
}

QString unregistered(const QString &path, bool ok)
{
    return QStringLiteral("unregisterResource: \"%1\" %2").arg(path, ok ? "true" : "false");
}

// Every sheet of a registered skin, in the order the manager reads them.
QString skinSheet(const QString &base)
{
    // The base carries the leading colon, as in ":/shipped", which makes ":/shipped/qss" a
    // resource folder. QDir sorts by name ignoring case unless told otherwise, and that fixes the
    // order of the joined text.
    QString sheet;
    for (const char *folder : {"/clientImQss/qss", "/qss"}) {
        QDir dir(base + QLatin1String(folder), QStringLiteral("*.qss"));
        for (const QString &name : dir.entryList())
            sheet += readAll(dir.filePath(name));
    }
    return sheet;
}

// A root of its own keeps the shipped files apart from the fixture that the manager still has
// registered at ":/" when these tests run.
const char kShippedRoot[] = "/shipped";

} // namespace

class tst_StyleSheet : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    // These run in order against the one process-wide manager.
    void startsWithoutSkin();
    void firstSetStyleRegistersAndApplies();
    void sameStyleDoesNothing();
    void switchingBackServesCachedSheet();
    void changeStyleKeepsRecordedCode();
    void missingFileStillRecordsAndSignals();
    void folderWithoutSheetsAppliesEmptySheet();

    void shippedSkinsCarryValidSheets_data();
    void shippedSkinsCarryValidSheets();
    void shippedSkinsHoldEveryPictureTheyName_data();
    void shippedSkinsHoldEveryPictureTheyName();
    void shippedSkinsColourIndexMoves_data();
    void shippedSkinsColourIndexMoves();

private:
    // Paths beside the executable that the manager registers; the tests swap or delete the files
    // there to change what it finds.
    QString m_black;
    QString m_white;
    // Expected application sheets, joined from the fixture sources on disk rather than from the
    // resource files, so they stay the same when an installed file is replaced.
    QString m_blackSheet;
    QString m_whiteSheet;
};

void tst_StyleSheet::initTestCase()
{
    m_black = appFile(QStringLiteral("theme-black.rcc"));
    m_white = appFile(QStringLiteral("theme-white.rcc"));
    QVERIFY(install(fixture("black"), m_black));
    QVERIFY(install(fixture("white"), m_white));
    const QString dir = QStringLiteral(VORN_TEST_SOURCE_DIR "/fixtures/");
    // Chat sheets first, then the others by name ignoring case; readme.txt is no sheet.
    m_blackSheet = readAll(dir + "black/clientImQss/qss/im.qss") + readAll(dir + "black/qss/A.qss")
        + readAll(dir + "black/qss/b.qss") + readAll(dir + "black/qss/C.qss");
    m_whiteSheet = readAll(dir + "white/qss/white.qss");
    // Without this check a wrong source path would give an empty expected sheet, and a comparison
    // with an empty application sheet would pass.
    QVERIFY(!m_whiteSheet.isEmpty());
    qInstallMessageHandler(captureMessage);
}

void tst_StyleSheet::init()
{
    // QtTest calls this before each test function and each data row, so message lists hold only
    // what the current one caused.
    g_messages.clear();
    g_origins.clear();
}

void tst_StyleSheet::cleanupTestCase()
{
    // A null handler brings back Qt's default one.
    qInstallMessageHandler(nullptr);
    QFile::remove(m_black);
    QFile::remove(m_white);
}

void tst_StyleSheet::startsWithoutSkin()
{
    // The code reported before any skin is set is 2. This must be read before the first SetStyle
    // call, which records another value.
    QCOMPARE(int(CStyleSheet::GetInstance()->getEStyleSheet()), 2);
    QCOMPARE(CStyleSheet::GetInstance(), CStyleSheet::GetInstance());
    QVERIFY(!QFile::exists(QStringLiteral(":/qss/A.qss")));
    QCOMPARE(qApp->styleSheet(), QString());
}

void tst_StyleSheet::firstSetStyleRegistersAndApplies()
{
    auto *skins = CStyleSheet::GetInstance();
    QSignalSpy changed(skins, &CStyleSheet::sigStyleChanged);
    skins->SetStyle(CStyleSheet::Black);

    QCOMPARE(changed.count(), 1);
    // One message only: with no skin registered yet, there is nothing to unregister first.
    QCOMPARE(g_messages, QStringList{registered(m_black, true)});
    // Index 0 exists because the comparison above returns from the test unless exactly one message
    // came in. The check also needs a build that records message context, since release builds of
    // Qt code leave file and function empty by default.
    QVERIFY2(g_origins.at(0).contains(QLatin1String("StyleSheet/stylesheet.cpp"))
                 && g_origins.at(0).contains(QLatin1String("CStyleSheet::")),
             qPrintable(g_origins.at(0)));
    QCOMPARE(skins->getEStyleSheet(), CStyleSheet::Black);
    QVERIFY(QFile::exists(QStringLiteral(":/qss/A.qss")));
    QCOMPARE(qApp->styleSheet(), m_blackSheet);
    // The skins' text size is the application's font, not a sheet rule.
    QCOMPARE(QApplication::font().pixelSize(), 12);
}

void tst_StyleSheet::sameStyleDoesNothing()
{
    auto *skins = CStyleSheet::GetInstance();
    QSignalSpy changed(skins, &CStyleSheet::sigStyleChanged);
    skins->SetStyle(CStyleSheet::Black);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(g_messages, QStringList());
}

void tst_StyleSheet::switchingBackServesCachedSheet()
{
    auto *skins = CStyleSheet::GetInstance();
    QSignalSpy changed(skins, &CStyleSheet::sigStyleChanged);
    skins->SetStyle(CStyleSheet::White);
    QCOMPARE(g_messages, (QStringList{unregistered(m_black, true), registered(m_white, true)}));
    QCOMPARE(qApp->styleSheet(), m_whiteSheet);
    QVERIFY(!QFile::exists(QStringLiteral(":/qss/A.qss")));
    QCOMPARE(skins->getEStyleSheet(), CStyleSheet::White);

    // The dark file changes on disk: it is registered anew, its sheet is not read again.
    QVERIFY(install(fixture("changed"), m_black));
    // Drops the messages of the switch to white, so the next comparison sees only the switch back.
    g_messages.clear();
    skins->SetStyle(CStyleSheet::Black);
    QCOMPARE(g_messages, (QStringList{unregistered(m_white, true), registered(m_black, true)}));
    QVERIFY(QFile::exists(QStringLiteral(":/qss/changed.qss")));
    QCOMPARE(qApp->styleSheet(), m_blackSheet);
    // The spy counts across the whole test: one signal for white and one for black.
    QCOMPARE(changed.count(), 2);
}

void tst_StyleSheet::changeStyleKeepsRecordedCode()
{
    auto *skins = CStyleSheet::GetInstance();
    QSignalSpy changed(skins, &CStyleSheet::sigStyleChanged);
    skins->ChangeStyle(CStyleSheet::White);
    QCOMPARE(g_messages, (QStringList{unregistered(m_black, true), registered(m_white, true)}));
    QCOMPARE(qApp->styleSheet(), m_whiteSheet);
    // ChangeStyle swaps the resource file and the sheet but leaves the code at the Black that
    // SetStyle recorded earlier.
    QCOMPARE(skins->getEStyleSheet(), CStyleSheet::Black);
    QCOMPARE(changed.count(), 1);

    g_messages.clear();
    // Nothing happens although the recorded code is still Black, so the repeat is judged by the
    // skin last applied, not by the recorded one.
    skins->ChangeStyle(CStyleSheet::White);
    QCOMPARE(g_messages, QStringList());
    QCOMPARE(changed.count(), 1);

    // Leaves black registered, which the next test relies on when it expects black to be
    // unregistered.
    skins->ChangeStyle(CStyleSheet::Black);
    QCOMPARE(qApp->styleSheet(), m_blackSheet);
    QCOMPARE(changed.count(), 2);
}

void tst_StyleSheet::missingFileStillRecordsAndSignals()
{
    auto *skins = CStyleSheet::GetInstance();
    // White is not registered at this point, so its file can be deleted before the manager asks
    // for it.
    QVERIFY(QFile::remove(m_white));
    QSignalSpy changed(skins, &CStyleSheet::sigStyleChanged);
    skins->SetStyle(CStyleSheet::White);
    QCOMPARE(g_messages, (QStringList{unregistered(m_black, true), registered(m_white, false)}));
    QCOMPARE(skins->getEStyleSheet(), CStyleSheet::White);
    // White's sheet was cached by earlier tests, yet the black one stays: a failed registration
    // leaves the application sheet alone, while code and signal still move on.
    QCOMPARE(qApp->styleSheet(), m_blackSheet);
    QCOMPARE(changed.count(), 1);
}

void tst_StyleSheet::folderWithoutSheetsAppliesEmptySheet()
{
    // A skin code without a cached sheet, on a resource file that holds no sheet.
    auto *skins = CStyleSheet::GetInstance();
    QVERIFY(install(fixture("empty"), m_white));
    QSignalSpy changed(skins, &CStyleSheet::sigStyleChanged);
    skins->ChangeStyle(static_cast<CStyleSheet::EStyleSheet>(7));
    // Unregistering white reports false because its registration failed in the previous test. Code
    // 7 then registers the white file, so that path is not reserved for the White code.
    QCOMPARE(g_messages, (QStringList{unregistered(m_white, false), registered(m_white, true)}));
    QVERIFY(QFile::exists(QStringLiteral(":/images/check.xpm")));
    QCOMPARE(qApp->styleSheet(), QString());
    QCOMPARE(skins->getEStyleSheet(), CStyleSheet::White);
    QCOMPARE(changed.count(), 1);
}

void tst_StyleSheet::shippedSkinsCarryValidSheets_data()
{
    // Other tests call this function from their own _data slots, so they all run once per shipped
    // file.
    QTest::addColumn<QString>("file");
    QTest::newRow("black") << QStringLiteral(VORN_RUNTIME_DIR "/theme-black.rcc");
    QTest::newRow("white") << QStringLiteral(VORN_RUNTIME_DIR "/theme-white.rcc");
}

void tst_StyleSheet::shippedSkinsCarryValidSheets()
{
    QFETCH(QString, file);
    const QString root = QStringLiteral("/shipped");
    QVERIFY(QResource::registerResource(file, root));
    const QString base = QLatin1Char(':') + root;

    QString sheet;
    for (const char *folder : {"/clientImQss/qss", "/qss"}) {
        QDir dir(base + QLatin1String(folder), QStringLiteral("*.qss"));
        QVERIFY2(!dir.entryList().isEmpty(), folder);
        for (const QString &name : dir.entryList())
            sheet += readAll(dir.filePath(name));
    }
    // Every image a sheet names is in the skin and decodes.
    const QRegularExpression urls(QStringLiteral("url\\(:(/[^)]+)\\)"));
    // For url(:/img/a.png) the group captures "/img/a.png", and with the base in front it becomes
    // ":/shipped/img/a.png".
    auto it = urls.globalMatch(sheet);
    int images = 0;
    while (it.hasNext()) {
        const QString path = base + it.next().captured(1);
        QVERIFY2(!QImage(path).isNull(), qPrintable(path));
        ++images;
    }
    // Guards against a pattern that matches nothing, which would let the loop pass without
    // checking a picture.
    QVERIFY(images > 0);
    // A resource file is unregistered only with the root it was registered under, so the empty
    // root must fail and the right one succeed.
    QVERIFY(!QResource::unregisterResource(file, QString()));
    QVERIFY(QResource::unregisterResource(file, root));

    g_messages.clear();
    QWidget window;
    window.setStyleSheet(sheet);
    QComboBox box(&window);
    // A heading that sets a larger font for itself keeps it.
    QLabel heading(QStringLiteral("heading"), &window);
    QFont large = heading.font();
    large.setPointSize(23);
    heading.setFont(large);
    // The widgets are never shown, so polishing is forced; that is when the sheet's rules reach
    // them and parse warnings are logged.
    window.ensurePolished();
    box.ensurePolished();
    heading.ensurePolished();
    const QStringList parseErrors = g_messages.filter(QStringLiteral("Could not parse"));
    QVERIFY2(parseErrors.isEmpty(), qPrintable(parseErrors.join(QLatin1Char('\n'))));
    QCOMPARE(heading.font().pointSize(), 23);
}

void tst_StyleSheet::shippedSkinsHoldEveryPictureTheyName_data()
{
    shippedSkinsCarryValidSheets_data();
}

void tst_StyleSheet::shippedSkinsHoldEveryPictureTheyName()
{
    QFETCH(QString, file);
    const QString root = QString::fromLatin1(kShippedRoot);
    QVERIFY(QResource::registerResource(file, root));
    const QString base = QLatin1Char(':') + root;
    const QString sheet = skinSheet(base);
    QVERIFY(!sheet.isEmpty());

    // Any url(...) of any property, quoted or not: each must be a picture
    // inside the skin, present and decodable.
    QStringList missing;
    QSet<QString> named;
    // Group 1 holds the opening quote or nothing, and \1 asks for the same at the end. Both
    // url(:/img/a.png) and url( ":/img/a.png" ) give ":/img/a.png" in group 2; trimming removes
    // blanks an unquoted path may keep.
    const QRegularExpression urls(QStringLiteral("url\\(\\s*([\"']?)([^\"')]*)\\1\\s*\\)"));
    for (auto it = urls.globalMatch(sheet); it.hasNext();) {
        const QString path = it.next().captured(2).trimmed();
        named.insert(path);
        // mid(1) drops the colon, since the base already has one. A path that does not start with
        // ":/" counts as missing without a lookup.
        if (!path.startsWith(QLatin1String(":/")) || QImage(base + path.mid(1)).isNull())
            missing << path;
    }

    // Pictures the program's own code loads from the current skin: the
    // shell, the chat and the shared controls.
    const QRegularExpression literals(QStringLiteral("\"(:/img/[^\"]+)\""));
    int fromCode = 0;
    for (const char *folder : {"/shell/app", "/shell/imapp", "/shell/vornbasecontrol"}) {
        QDirIterator sources(QStringLiteral(VORN_SOURCE_DIR) + QLatin1String(folder),
                             {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
        while (sources.hasNext()) {
            const QString source = readAll(sources.next());
            for (auto it = literals.globalMatch(source); it.hasNext();) {
                const QString path = it.next().captured(1);
                ++fromCode;
                if (QImage(base + path.mid(1)).isNull())
                    missing << path;
            }
        }
    }
    // Comes after the last picture is loaded but before the verdict, because a failing QVERIFY2
    // returns at once and would leave the skin registered for later tests.
    QVERIFY(QResource::unregisterResource(file, root));

    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1Char('\n'))));
    // The bars' buttons are among them, in every state the sheets give.
    for (const char *picture : {"mainsidebar/home_checked.png", "mainsidebar/LiveBroadcast_hover.png",
                                "mainsidebar/logo.png", "maintitlebar/close_hover.png", "maintitlebar/bell_normal.png",
                                "maintitlebar/mini_pressed.png", "maintitlebar/restore_normal.png",
                                "mainstatusbar/online_connected.png", "mainstatusbar/online_disconnected.png",
                                "mainstatusbar/more_normal.png"})
        QVERIFY2(named.contains(QStringLiteral(":/img/1mainwindow/") + QLatin1String(picture)), picture);
    // So are the chat window's: beside the conversation's name and above the input.
    for (const char *picture : {"history_normal.png", "pictures_hover.png", "edit_normal.png", "emoji_pressed.png",
                                "picture_normal.png", "voice_hover.png", "question_normal.png"})
        QVERIFY2(named.contains(QStringLiteral(":/clientImQss/img/chatbuttons/") + QLatin1String(picture)), picture);
    // If the source folders were not found, the scan would report nothing missing; a minimum count
    // of literals shows that it really read code.
    QVERIFY(fromCode >= 2);
}

void tst_StyleSheet::shippedSkinsColourIndexMoves_data()
{
    shippedSkinsCarryValidSheets_data();
}

void tst_StyleSheet::shippedSkinsColourIndexMoves()
{
    QFETCH(QString, file);
    const QString root = QString::fromLatin1(kShippedRoot);
    QVERIFY(QResource::registerResource(file, root));
    const QString sheet = skinSheet(QLatin1Char(':') + root);
    QVERIFY(QResource::unregisterResource(file, root));

    // The index values take the style record's rise, fall and plain colours.
    auto recordColour = [&sheet](const char *field) {
        // Takes the first entry for the field: "qproperty-riseColor: #102030" gives "#102030".
        // Without a match the capture is empty and the colour invalid, which the loop below
        // catches.
        const QRegularExpression entry(QStringLiteral("qproperty-%1:\\s*(#[0-9a-fA-F]{6})").arg(QLatin1String(field)));
        return QColor(entry.match(sheet).captured(1));
    };
    // The order follows the values of the "updown" property: 0 plain, 1 rise, 2 fall.
    const QColor colours[] = {recordColour("plainColor"), recordColour("riseColor"), recordColour("fallColor")};
    for (const QColor &c : colours)
        QVERIFY(c.isValid());
    // With equal rise and fall colours, the loop below could not notice the two being swapped.
    QVERIFY(colours[1] != colours[2]);

    QWidget window;
    window.setStyleSheet(sheet);
    for (int updown = 0; updown < 3; ++updown) {
        // A new label for each value, because Qt does not re-evaluate property selectors when a
        // property changes after polishing. Name and property are therefore set before
        // ensurePolished.
        QLabel value(QStringLiteral("3000.00"), &window);
        value.setObjectName(QStringLiteral("centertoplbl"));
        value.setProperty("updown", updown);
        value.ensurePolished();
        QCOMPARE(value.palette().color(QPalette::WindowText), colours[updown]);
    }
}

// Creates a QApplication, which the widgets, fonts and application style sheet used here require.
QTEST_MAIN(tst_StyleSheet)

#include "tst_stylesheet.moc"
