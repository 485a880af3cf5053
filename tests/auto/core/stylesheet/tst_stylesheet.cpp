#include "StyleSheet/stylesheet.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

namespace {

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
    return appFile(QStringLiteral("fixture-%1.rcc").arg(QLatin1String(name)));
}

// A new file rather than new bytes in the old one: a registered resource file
// may still be mapped.
bool install(const QString &from, const QString &to)
{
    QFile::remove(to);
    return QFile::copy(from, to);
}

QString readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString registered(const QString &path, bool ok)
{
    return QStringLiteral("registerResource: \"%1\" %2").arg(path, ok ? "true" : "false");
}

QString unregistered(const QString &path, bool ok)
{
    return QStringLiteral("unregisterResource: \"%1\" %2").arg(path, ok ? "true" : "false");
}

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

private:
    QString m_black;
    QString m_white;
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
    QVERIFY(!m_whiteSheet.isEmpty());
    qInstallMessageHandler(captureMessage);
}

void tst_StyleSheet::init()
{
    g_messages.clear();
    g_origins.clear();
}

void tst_StyleSheet::cleanupTestCase()
{
    qInstallMessageHandler(nullptr);
    QFile::remove(m_black);
    QFile::remove(m_white);
}

void tst_StyleSheet::startsWithoutSkin()
{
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
    QCOMPARE(g_messages, QStringList{registered(m_black, true)});
    QVERIFY2(g_origins.at(0).contains(QLatin1String("StyleSheet/stylesheet.cpp"))
                 && g_origins.at(0).contains(QLatin1String("CStyleSheet::")),
             qPrintable(g_origins.at(0)));
    QCOMPARE(skins->getEStyleSheet(), CStyleSheet::Black);
    QVERIFY(QFile::exists(QStringLiteral(":/qss/A.qss")));
    QCOMPARE(qApp->styleSheet(), m_blackSheet);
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
    g_messages.clear();
    skins->SetStyle(CStyleSheet::Black);
    QCOMPARE(g_messages, (QStringList{unregistered(m_white, true), registered(m_black, true)}));
    QVERIFY(QFile::exists(QStringLiteral(":/qss/changed.qss")));
    QCOMPARE(qApp->styleSheet(), m_blackSheet);
    QCOMPARE(changed.count(), 2);
}

void tst_StyleSheet::changeStyleKeepsRecordedCode()
{
    auto *skins = CStyleSheet::GetInstance();
    QSignalSpy changed(skins, &CStyleSheet::sigStyleChanged);
    skins->ChangeStyle(CStyleSheet::White);
    QCOMPARE(g_messages, (QStringList{unregistered(m_black, true), registered(m_white, true)}));
    QCOMPARE(qApp->styleSheet(), m_whiteSheet);
    QCOMPARE(skins->getEStyleSheet(), CStyleSheet::Black);
    QCOMPARE(changed.count(), 1);

    g_messages.clear();
    skins->ChangeStyle(CStyleSheet::White);
    QCOMPARE(g_messages, QStringList());
    QCOMPARE(changed.count(), 1);

    skins->ChangeStyle(CStyleSheet::Black);
    QCOMPARE(qApp->styleSheet(), m_blackSheet);
    QCOMPARE(changed.count(), 2);
}

void tst_StyleSheet::missingFileStillRecordsAndSignals()
{
    auto *skins = CStyleSheet::GetInstance();
    QVERIFY(QFile::remove(m_white));
    QSignalSpy changed(skins, &CStyleSheet::sigStyleChanged);
    skins->SetStyle(CStyleSheet::White);
    QCOMPARE(g_messages, (QStringList{unregistered(m_black, true), registered(m_white, false)}));
    QCOMPARE(skins->getEStyleSheet(), CStyleSheet::White);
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
    QCOMPARE(g_messages, (QStringList{unregistered(m_white, false), registered(m_white, true)}));
    QVERIFY(QFile::exists(QStringLiteral(":/images/check.xpm")));
    QCOMPARE(qApp->styleSheet(), QString());
    QCOMPARE(skins->getEStyleSheet(), CStyleSheet::White);
    QCOMPARE(changed.count(), 1);
}

void tst_StyleSheet::shippedSkinsCarryValidSheets_data()
{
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
    auto it = urls.globalMatch(sheet);
    int images = 0;
    while (it.hasNext()) {
        const QString path = base + it.next().captured(1);
        QVERIFY2(!QImage(path).isNull(), qPrintable(path));
        ++images;
    }
    QVERIFY(images > 0);
    QVERIFY(!QResource::unregisterResource(file, QString()));
    QVERIFY(QResource::unregisterResource(file, root));

    g_messages.clear();
    QWidget window;
    window.setStyleSheet(sheet);
    QComboBox box(&window);
    window.ensurePolished();
    box.ensurePolished();
    const QStringList parseErrors = g_messages.filter(QStringLiteral("Could not parse"));
    QVERIFY2(parseErrors.isEmpty(), qPrintable(parseErrors.join(QLatin1Char('\n'))));
}

QTEST_MAIN(tst_StyleSheet)

#include "tst_stylesheet.moc"
