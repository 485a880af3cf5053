/*
 * Checks that Windows font names lead to an installed Chinese font and that loading a font file
 * yields its family name. The first case sets up a VornApplication once; the substitution checks
 * create none and read what that setup left in Qt's process-wide font table. The file checks use
 * an object of their own.
 */
#include "vornapplication.h"

#include <QFontInfo>
#include <QtTest>

class tst_FontSubstitution : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void windowsFamiliesShowInTheCjkFont_data();
    void windowsFamiliesShowInTheCjkFont();
    void fontFileGivesItsFamily_data();
    void fontFileGivesItsFamily();
};

void tst_FontSubstitution::initTestCase()
{
    // A local is enough: Qt's substitutions belong to the process and are still there for the
    // later cases after this object is gone.
    VornApplication application;
    // No font folder beside the test: nothing is loaded and the start goes on.
    application.loadFonts();
}

void tst_FontSubstitution::windowsFamiliesShowInTheCjkFont_data()
{
    QTest::addColumn<QString>("family");
    QTest::newRow("english name") << QStringLiteral("Microsoft YaHei");
    QTest::newRow("chinese name") << QStringLiteral("微软雅黑");
    QTest::newRow("without blank") << QStringLiteral("MicrosoftYaHei");
    QTest::newRow("song") << QStringLiteral("SimSun");
}

void tst_FontSubstitution::windowsFamiliesShowInTheCjkFont()
{
    QFETCH(QString, family);
    QCOMPARE(QFont::substitute(family).toLower(), QStringLiteral("wenquanyi zen hei"));
    // QFontInfo reports the font really matched, not the one requested, so this also needs the
    // substitute to be installed.
    QCOMPARE(QFontInfo(QFont(family, 12)).family(), QStringLiteral("WenQuanYi Zen Hei"));
}

void tst_FontSubstitution::fontFileGivesItsFamily_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("family");
    QTest::newRow("font file") << QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf") << QStringLiteral("DejaVu Serif");
    QTest::newRow("missing") << QStringLiteral("/nonexistent/font.ttf") << QString();
    QTest::newRow("not a font") << QStringLiteral(VORN_TEST_SOURCE_DIR "/CMakeLists.txt") << QString();
}

void tst_FontSubstitution::fontFileGivesItsFamily()
{
    QFETCH(QString, path);
    QFETCH(QString, family);
    // Only a row that expects a family may skip; the missing path is itself a case and must reach
    // the loader, which gives an empty name.
    if (!family.isEmpty() && !QFile::exists(path))
        QSKIP("DejaVu fonts are not installed");
    VornApplication application;
    QCOMPARE(application.loadFontFamilyFromFiles(path), family);
}

QTEST_MAIN(tst_FontSubstitution)
#include "tst_fontsubstitution.moc"
