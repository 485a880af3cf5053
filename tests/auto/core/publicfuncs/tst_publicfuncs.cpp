/*
 * Checks the string and date helpers of publicfuncs against fixed expectations. Most tests come in
 * pairs: a _data slot fills a table, and Qt Test runs the slot of the same name once for each row,
 * which fetches its columns by name. The pinyin table gets a second check against the output of a
 * Python script, so that test needs python3 and the source tree at run time.
 */
#include "publicfuncs/publicfuncs.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTextCodec>
#include <QtTest>

class tst_PublicFuncs : public QObject
{
    Q_OBJECT

private slots:
    void createUuid();
    void formatProductVersion_data();
    void formatProductVersion();
    void lastFourSeasons_data();
    void lastFourSeasons();
    void lastFourSeasonsOfInvalidTime();
    void stringToPinYin_data();
    void stringToPinYin();
    void stringContainsPinYinKey_data();
    void stringContainsPinYinKey();
    void firstLetterOfEveryLevel1CharacterAgreesWithDictionary();
    void shownPeerText_data();
    void shownPeerText();
};

void tst_PublicFuncs::createUuid()
{
    // Lower-case hex digits only: an id with dashes, braces or capitals fails here.
    const QRegularExpression form(QStringLiteral("^[0-9a-f]{32}$"));
    QSet<QString> seen;
    for (int i = 0; i < 100; ++i) {
        const QString id = publicfuncs::createUuid();
        QVERIFY2(form.match(id).hasMatch(), qPrintable(id));
        seen.insert(id);
    }
    // The set drops duplicates, so 100 entries after 100 inserts means that no id came twice.
    QCOMPARE(seen.size(), 100);
}

void tst_PublicFuncs::formatProductVersion_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("shown");
    QTest::newRow("5.0") << "5.0" << "5";
    QTest::newRow("5.5") << "5.5" << "5.5";
    QTest::newRow("1.10") << "1.10" << "1.10";
    QTest::newRow("no dot") << "5" << "5";
    QTest::newRow("5.5.0.0") << "5.5.0.0" << "5.5.0";
    QTest::newRow("5.5.0.1") << "5.5.0.1" << "5.5.0.1";
    QTest::newRow("trailing dot") << "5.5." << "5.5.";
    QTest::newRow("00") << "5.00" << "5.00";
    QTest::newRow("empty") << "" << "";
}

void tst_PublicFuncs::formatProductVersion()
{
    QFETCH(QString, version);
    QFETCH(QString, shown);
    QCOMPARE(publicfuncs::formatProductVersion(version), shown);
}

// Expects four quarter ends, oldest first, the last one closing the quarter that holds the given
// day. 30 April 2021 lies in the second quarter, so its list ends with 2021-06-30 and begins three
// quarters earlier with 2020-09-30. A day that is itself a quarter end still belongs to the
// quarter it closes.
void tst_PublicFuncs::lastFourSeasons_data()
{
    QTest::addColumn<QDateTime>("when");
    QTest::addColumn<QStringList>("ends");
    const QTime t(10, 30);
    QTest::newRow("leap February") << QDateTime(QDate(2020, 2, 29), t)
                                   << QStringList{"2019-06-30", "2019-09-30", "2019-12-31", "2020-03-31"};
    QTest::newRow("January 1") << QDateTime(QDate(2021, 1, 1), t)
                               << QStringList{"2020-06-30", "2020-09-30", "2020-12-31", "2021-03-31"};
    QTest::newRow("April") << QDateTime(QDate(2021, 4, 30), t)
                           << QStringList{"2020-09-30", "2020-12-31", "2021-03-31", "2021-06-30"};
    QTest::newRow("September 30") << QDateTime(QDate(2021, 9, 30), t)
                                  << QStringList{"2020-12-31", "2021-03-31", "2021-06-30", "2021-09-30"};
    QTest::newRow("December 31") << QDateTime(QDate(2021, 12, 31), t)
                                 << QStringList{"2021-03-31", "2021-06-30", "2021-09-30", "2021-12-31"};
}

void tst_PublicFuncs::lastFourSeasons()
{
    QFETCH(QDateTime, when);
    QFETCH(QStringList, ends);
    const QList<QDateTime> seasons = publicfuncs::lastFourSeasons(when);
    QStringList dates;
    for (const QDateTime &end : seasons) {
        dates << end.date().toString(Qt::ISODate);
        // Only the date moves to the quarter end; the time of day, 10:30 in the rows, is carried
        // over.
        QCOMPARE(end.time(), when.time());
        QCOMPARE(end.timeSpec(), Qt::LocalTime);
    }
    QCOMPARE(dates, ends);
}

void tst_PublicFuncs::lastFourSeasonsOfInvalidTime()
{
    // A default-constructed QDateTime is invalid. Only the length of the list is fixed for it, not
    // the dates inside.
    QCOMPARE(publicfuncs::lastFourSeasons(QDateTime()).size(), 4);
}

void tst_PublicFuncs::stringToPinYin_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("key");
    QTest::newRow("mixed") << QStringLiteral("ABC 股票123") << "abcgp123";
    QTest::newRow("zhongguo") << QStringLiteral("中国") << "zg";
    QTest::newRow("punctuation dropped") << QStringLiteral("Hello, World!") << "helloworld";
    QTest::newRow("full-width dropped") << QStringLiteral("ＡＢ，。") << "";
    // The first character is a level-2 one of GB2312 and yields no letter, so only the z of the
    // second remains.
    QTest::newRow("level-2 dropped") << QStringLiteral("亍中") << "z";
    // GB2312 orders its level-1 characters by pinyin. The first two characters are neighbours
    // where a turns into b, the next two where l turns into m, and the last one ends level 1, so a
    // range that is off by one shows here.
    QTest::newRow("boundaries") << QStringLiteral("澳芭络妈座") << "ablmz";
    // The emoji takes two UTF-16 units and has no GBK code; neither unit may leave a trace in the
    // key.
    QTest::newRow("unencodable dropped") << QStringLiteral("\U0001F600x") << "x";
    QTest::newRow("empty") << QString() << "";
}

void tst_PublicFuncs::stringToPinYin()
{
    QFETCH(QString, text);
    QFETCH(QString, key);
    QCOMPARE(publicfuncs::stringToPinYin(text), key);
}

// The key is looked up as a substring of the text's pinyin key, with case respected. The text of
// the last two rows becomes "gpabc", which contains "pa" but not "gb". An upper-case key finds
// nothing because the pinyin key is lower case, and an empty key is contained in the text.
void tst_PublicFuncs::stringContainsPinYinKey_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("contained");
    QTest::newRow("initials") << QStringLiteral("中国") << "zg" << true;
    QTest::newRow("uppercase key") << QStringLiteral("中国") << "ZG" << false;
    QTest::newRow("empty key") << QStringLiteral("中国") << "" << true;
    QTest::newRow("inside") << QStringLiteral("股票ABC") << "pa" << true;
    QTest::newRow("absent") << QStringLiteral("股票ABC") << "gb" << false;
}

void tst_PublicFuncs::stringContainsPinYinKey()
{
    QFETCH(QString, text);
    QFETCH(QString, key);
    QFETCH(bool, contained);
    QCOMPARE(publicfuncs::stringContainsPinYinKey(text, key), contained);
}

void tst_PublicFuncs::firstLetterOfEveryLevel1CharacterAgreesWithDictionary()
{
    QProcess peer;
    peer.start(QStringLiteral("python3"),
               {QStringLiteral(VORN_SOURCE_DIR "/tests/peers/gb2312_pinyin_peer.py")});
    // Waits for the end before reading: the exit code and the complete output exist only then. A
    // script that cannot start fails here too.
    QVERIFY(peer.waitForFinished(60000));
    QVERIFY2(peer.exitCode() == 0, peer.readAllStandardError().constData());

    QTextCodec *gbk = QTextCodec::codecForName("GBK");
    QVERIFY(gbk);
    // Characters whose reading in the first-letter table the dictionary does not list.
    const QSet<QByteArray> known = {"CECE"};
    int checked = 0;
    // Collected rather than asserted one by one, so that a single run names all the characters
    // that differ.
    QStringList disagreements;
    for (const QByteArray &line : peer.readAllStandardOutput().split('\n')) {
        // A line holds the character's GBK bytes in hex, then its readings, separated by blanks.
        // The empty piece after the last newline has fewer than two fields and is skipped.
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 2)
            continue;
        const QString character = gbk->toUnicode(QByteArray::fromHex(fields.at(0)));
        const QString key = publicfuncs::stringToPinYin(character);
        ++checked;
        bool agrees = false;
        // One matching reading is enough, since a character may have several. The key must be
        // exactly that one letter, so an empty key agrees with none.
        for (const QByteArray &reading : fields.mid(1))
            agrees = agrees || key == QString(QLatin1Char(reading.at(0)));
        if (!agrees && !known.contains(fields.at(0)))
            disagreements << QString::fromLatin1(fields.at(0)) + QLatin1Char(' ') + key;
    }
    // GB2312 has 3755 level-1 characters; without this count a script that printed too little
    // would pass.
    QCOMPARE(checked, 3755);
    QVERIFY2(disagreements.isEmpty(), qPrintable(disagreements.join(QLatin1String(", "))));
}

void tst_PublicFuncs::shownPeerText_data()
{
    const QString ellipsis(QChar(0x2026));
    const QString a299(299, QLatin1Char('a'));
    const QString emoji = QString::fromUtf8("\xf0\x9f\x98\x80"); // two UTF-16 units
    const QString accent(QChar(0x0301)); // joins the letter before it
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("short") << QStringLiteral("账号已被停用") << QStringLiteral("账号已被停用");
    QTest::newRow("blanks around") << QStringLiteral("  \n账号 已被停用\t ") << QStringLiteral("账号 已被停用");
    QTest::newRow("only blanks") << QStringLiteral(" \n ") << QString();
    QTest::newRow("300 kept whole") << QString(300, QLatin1Char('x')) << QString(300, QLatin1Char('x'));
    // Blanks are trimmed before the length is measured: 306 units come in, 300 remain, and nothing
    // is cut.
    QTest::newRow("300 inside blanks") << QStringLiteral("   ") + QString(300, QLatin1Char('x')) + QStringLiteral("   ")
                                       << QString(300, QLatin1Char('x'));
    // The ellipsis counts towards the limit: 299 letters and "…" make 300.
    QTest::newRow("301 cut") << QString(301, QLatin1Char('x')) << QString(299, QLatin1Char('x')) + ellipsis;
    QTest::newRow("1 MB cut") << QString(1024 * 1024, QChar(0x901a)) << QString(299, QChar(0x901a)) + ellipsis;
    // The cut after 299 units would leave a blank before the ellipsis; it is dropped, so the
    // result has 299 units.
    QTest::newRow("a blank before the cut") << QString(298, QLatin1Char('a')) + QStringLiteral(" bcd")
                                            << QString(298, QLatin1Char('a')) + ellipsis;
    // Unit 299 is the first half of the emoji, so the cut moves back to 298 rather than split the
    // pair.
    QTest::newRow("a character of two units at the cut")
        << QString(298, QLatin1Char('a')) + emoji + QStringLiteral("bcd") << QString(298, QLatin1Char('a')) + ellipsis;
    // The e is unit 299 and its accent unit 300. Keeping the e alone would change the letter, so
    // both go.
    QTest::newRow("an accent past the cut")
        << QString(298, QLatin1Char('a')) + QStringLiteral("e") + accent + QStringLiteral("bcd")
        << QString(298, QLatin1Char('a')) + ellipsis;
    // Here the accent is unit 299, so letter and accent both fit and the result has the full 300
    // units.
    QTest::newRow("a letter with its accent before the cut")
        << QString(297, QLatin1Char('a')) + QStringLiteral("e") + accent + QStringLiteral("bcd")
        << QString(297, QLatin1Char('a')) + QStringLiteral("e") + accent + ellipsis;
    QTest::newRow("cut before a line end") << a299 + QStringLiteral("\nb") << a299 + ellipsis;
}

// What a box shows of a server's text: at most 300 characters, the last
// one "…" when the text was longer, never half a character or a letter
// without its accent.
void tst_PublicFuncs::shownPeerText()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    const QString got = publicfuncs::shownPeerText(text);
    QCOMPARE(got, shown);
    QVERIFY(got.size() <= publicfuncs::kMaxShownPeerChars);
}

// No application object is created, so nothing here may rely on a running event loop; the process
// test blocks in waitForFinished instead.
QTEST_APPLESS_MAIN(tst_PublicFuncs)

#include "tst_publicfuncs.moc"
