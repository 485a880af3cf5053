/*
 * Tests the conversion of GBK bytes to spaced pinyin and to initial letters. A table of inputs
 * runs through spell() and initials(), which free the buffers the converter hands back; later
 * slots cover warnings, an explicit length, random bytes and a comparison with readings printed by
 * a python3 peer. initTestCase() has to prepare the logging folder first, because the warning test
 * counts lines in the log written there. StdoutCapture redirects the standard output of the whole
 * process, so its finish() has to run before a check that may leave the slot.
 */
#include "pinyin/hchineseconverttopy.h"
#include "vorncfg.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QtTest>

#include <cstdio>
#include <cstring>
#include <memory>

#include <unistd.h>

namespace {

struct Spelled
{
    QByteArray text;
    unsigned int result = 0;
};

// Passes -1 as the length, so only the terminating zero tells where the text ends, and the input
// must not hold a zero byte of its own. The array that comes back is released with delete[] once
// its text is copied.
Spelled spell(const QByteArray &gbk)
{
    char *out = nullptr;
    Spelled s;
    s.result = HChineseConvertToPY::convert(gbk.constData(), out, -1);
    s.text = QByteArray(out);
    delete[] out;
    return s;
}

Spelled initials(const QByteArray &gbk)
{
    char *out = nullptr;
    Spelled s;
    s.result = HChineseConvertToPY::standingInitial(gbk.constData(), out, -1);
    s.text = QByteArray(out);
    delete[] out;
    return s;
}

// Captures what the code under test prints to standard output.
class StdoutCapture
{
public:
    StdoutCapture()
    {
        m_file.open();
        // Text already buffered by stdio belongs to the real output; without this flush it would
        // land in the file.
        std::fflush(stdout);
        m_saved = dup(fileno(stdout));
        dup2(m_file.handle(), fileno(stdout));
    }
    // Call it once: it closes the saved descriptor, and nothing else puts standard output back.
    QByteArray finish()
    {
        // Flushes while the descriptor still points at the file, otherwise buffered text would
        // escape to the real output and be missing from the result.
        std::fflush(stdout);
        dup2(m_saved, fileno(stdout));
        close(m_saved);
        // The redirected writes moved the shared file offset to the end, so reading has to start
        // over from the beginning.
        m_file.seek(0);
        return m_file.readAll();
    }

private:
    QTemporaryFile m_file;
    int m_saved = -1;
};

const char kWarningStart[] = "The ascii string at(";

} // namespace

class tst_HChineseConvertToPY : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void convert_data();
    void convert();
    void symbolsWarnOncePerCharacter();
    void explicitLengthStopsEarly();
    void arbitraryBytesStayInBounds();
    void everyLevel1CharacterAgreesWithDictionary();

private:
    QByteArray dataLayerLog() const;

    QTemporaryDir m_appDir;
};

// The warnings go to the data-layer log of a configured logging service.
void tst_HChineseConvertToPY::initTestCase()
{
    QVERIFY(m_appDir.isValid());
    Vorncfg::getInstance()->setApplicationDirForTest(m_appDir.path());
    // QFile::copy creates no folders, so cfg has to exist before log.cfg is copied, and the copy
    // has to be there before readLogCfg() runs.
    QVERIFY(QDir(m_appDir.path()).mkpath(QStringLiteral("cfg")));
    QVERIFY(QFile::copy(QStringLiteral(VORN_SOURCE_DIR "/shell/cfg/log.cfg"), m_appDir.filePath("cfg/log.cfg")));
    Vorncfg::getInstance()->readLogCfg();
}

// Gives an empty array while the log cannot be opened, so a count taken before the first warning
// is 0.
QByteArray tst_HChineseConvertToPY::dataLayerLog() const
{
    QFile file(m_appDir.filePath(QStringLiteral("log/datalayer.log")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void tst_HChineseConvertToPY::convert_data()
{
    QTest::addColumn<QByteArray>("gbk");
    QTest::addColumn<QByteArray>("spelled");
    QTest::addColumn<QByteArray>("initials");
    QTest::addColumn<uint>("initialCount");

    // GBK bytes written out so the inputs do not depend on our codec.
    QTest::newRow("zhongguo") << QByteArray("\xD6\xD0\xB9\xFA") << QByteArray("zhong guo")
                              << QByteArray("zg") << 2u;
    // The literal is split before 123 because those digits would otherwise continue the hex
    // escape. Each output item is followed by a separator, so the input space shows up as three
    // spaces between C and gu. The initials keep the ASCII as it is: A, B, C, space, g, p, 1, 2, 3
    // make 9.
    QTest::newRow("mixed") << QByteArray("ABC \xB9\xC9\xC6\xB1" "123")
                           << QByteArray("A B C   gu piao 1 2 3") << QByteArray("ABC gp123") << 9u;
    QTest::newRow("ascii") << QByteArray("a1") << QByteArray("a 1") << QByteArray("a1") << 2u;
    QTest::newRow("empty") << QByteArray("") << QByteArray("") << QByteArray("") << 0u;
    QTest::newRow("first level-1") << QByteArray("\xB0\xA1") << QByteArray("a") << QByteArray("a") << 1u;
    QTest::newRow("last level-1") << QByteArray("\xD7\xF9") << QByteArray("zuo") << QByteArray("z") << 1u;
    QTest::newRow("first of ma") << QByteArray("\xC2\xE8") << QByteArray("ma") << QByteArray("m") << 1u;
    QTest::newRow("last before ma") << QByteArray("\xC2\xE7") << QByteArray("luo") << QByteArray("l") << 1u;
    QTest::newRow("lv and lue") << QByteArray("\xC2\xC0\xC2\xD4") << QByteArray("lv lue")
                                << QByteArray("ll") << 2u;
    // Codes past the last level-1 character still get the last syllable, zuo, while the 0x8140 row
    // below shows that codes before level 1 give no text.
    QTest::newRow("level-2") << QByteArray("\xD8\xA1") << QByteArray("zuo") << QByteArray("z") << 1u;
    QTest::newRow("gbk extension before level 1") << QByteArray("\x81\x40") << QByteArray() << QByteArray() << 0u;
    QTest::newRow("gbk extension after level 1") << QByteArray("\xF8\x40") << QByteArray("zuo") << QByteArray("z") << 1u;
    QTest::newRow("lead at end") << QByteArray("a\xB0") << QByteArray("a bao") << QByteArray("ab") << 2u;
    // The 0xFF comes out as a character of its own and does not swallow the A behind it.
    QTest::newRow("lone 0xFF lead") << QByteArray("\xFF" "A") << QByteArray("\xFF A")
                                    << QByteArray("\xFF" "A") << 2u;
    QTest::newRow("symbol between") << QByteArray("\xD6\xD0\xA3\xAC\xB9\xFA") << QByteArray("zhong guo")
                                    << QByteArray("zg") << 2u;
}

void tst_HChineseConvertToPY::convert()
{
    QFETCH(QByteArray, gbk);
    QFETCH(QByteArray, spelled);
    QFETCH(QByteArray, initials);
    QFETCH(uint, initialCount);

    StdoutCapture capture;
    const Spelled s = spell(gbk);
    // The fetched variable initials hides the helper of the same name, hence the leading colons.
    const Spelled i = ::initials(gbk);
    capture.finish();

    QCOMPARE(s.text, spelled);
    QCOMPARE(s.result, uint(spelled.size()));
    QCOMPARE(i.text, initials);
    QCOMPARE(i.result, initialCount);
}

void tst_HChineseConvertToPY::symbolsWarnOncePerCharacter()
{
    // Full-width comma, ideographic full stop, full-width A: all before level 1.
    const QByteArray gbk("\xA3\xAC\xA1\xA3\xA3\xC1");
    // The log also holds warnings from earlier slots, so the check below compares the growth and
    // not the total.
    const int logged = dataLayerLog().count(kWarningStart);
    StdoutCapture capture;
    const Spelled s = spell(gbk);
    const QByteArray printed = capture.finish();

    QCOMPARE(s.text, QByteArray());
    QCOMPARE(s.result, 0u);
    // Standard output is not a log.
    QCOMPARE(printed, QByteArray());
    const QByteArray log = dataLayerLog();
    QCOMPARE(log.count(kWarningStart) - logged, 3);
    QVERIFY(log.contains("[WARN] The ascii string at(0) is valid data(may be not a Chinese...), convert "
                         "function will break the two character's translation!\n"));
    // Positions are byte offsets: with two bytes per character the three symbols sit at 0, 2 and
    // 4.
    QVERIFY(log.contains("at(2)"));
    QVERIFY(log.contains("at(4)"));
}

void tst_HChineseConvertToPY::explicitLengthStopsEarly()
{
    const QByteArray gbk("\xD6\xD0\xB9\xFA");
    char *out = nullptr;
    // Two bytes cover only the first character; no separator may be left behind zhong.
    HChineseConvertToPY::convert(gbk.constData(), out, 2);
    // Takes the array over before the check, which returns early when it fails.
    std::unique_ptr<char[]> owned(out);
    QCOMPARE(QByteArray(out), QByteArray("zhong"));
}

// Worst cases for the output size: runs of lead bytes, a lead byte last, and
// random bytes; the sanitizer build catches any write past the array.
void tst_HChineseConvertToPY::arbitraryBytesStayInBounds()
{
    // An odd run such as 33 lead bytes pairs up 32 of them and leaves the last without a partner.
    QVector<QByteArray> inputs = {QByteArray(1, '\xB0'), QByteArray(33, '\xB0'), QByteArray(40, '\xFF'),
                                  QByteArray("\xFF\x01\xFF\x7F\xB0")};
    // A fixed seed gives the same inputs on each run, so a failure can be repeated.
    QRandomGenerator random(20240229);
    for (int n = 0; n < 2000; ++n) {
        QByteArray bytes;
        const int length = random.bounded(1, 40);
        // Bytes run from 1 to 255, since a zero would end the input early; the lengths above run
        // from 1 to 39.
        for (int i = 0; i < length; ++i)
            bytes.append(char(random.bounded(1, 256)));
        inputs.append(bytes);
    }
    QVector<QPair<Spelled, Spelled>> results;
    StdoutCapture capture;
    for (const QByteArray &input : inputs)
        results.append({spell(input), initials(input)});
    capture.finish();

    for (int n = 0; n < inputs.size(); ++n) {
        const QByteArray &input = inputs.at(n);
        const Spelled &s = results.at(n).first;
        // The bound is six output bytes per input byte, so the run of 40 bytes may give at most
        // 240. A failure prints the input in hex.
        QVERIFY2(s.text.size() <= input.size() * 6, input.toHex().constData());
        QCOMPARE(s.result, uint(s.text.size()));
        QVERIFY(results.at(n).second.text.size() <= s.text.size());
    }
}

// The peer prints one line per character, a hex code followed by its accepted readings. Each code
// is split into two bytes, D6D0 into D6 and D0, and the converted text has to be among the
// readings.
void tst_HChineseConvertToPY::everyLevel1CharacterAgreesWithDictionary()
{
    QProcess peer;
    peer.start(QStringLiteral("python3"),
               {QStringLiteral(VORN_SOURCE_DIR "/tests/peers/gb2312_pinyin_peer.py")});
    QVERIFY(peer.waitForFinished(60000));
    QVERIFY2(peer.exitCode() == 0, peer.readAllStandardError().constData());
    const QList<QByteArray> lines = peer.readAllStandardOutput().split('\n');

    // Characters whose reading in the table the dictionary does not list.
    const QSet<QByteArray> known = {"CECE"};
    int checked = 0;
    QStringList disagreements;
    for (const QByteArray &line : lines) {
        const QList<QByteArray> fields = line.split(' ');
        // The final newline leaves an empty last piece, which has no readings.
        if (fields.size() < 2)
            continue;
        bool ok = false;
        const uint code = fields.at(0).toUInt(&ok, 16);
        QVERIFY(ok);
        QByteArray gbk;
        gbk.append(char(code >> 8)).append(char(code & 0xFF));
        const Spelled s = spell(gbk);
        ++checked;
        if (!fields.mid(1).contains(s.text) && !known.contains(fields.at(0)))
            disagreements << QString::fromLatin1(fields.at(0) + ' ' + s.text);
    }
    // Level 1 of GB2312 has 3755 characters; without this count a peer that printed too little
    // would pass.
    QCOMPARE(checked, 3755);
    QVERIFY2(disagreements.isEmpty(), qPrintable(disagreements.join(QLatin1String(", "))));
}

// No application object is created; the peer process is awaited with a blocking call, which needs
// no running event loop.
QTEST_APPLESS_MAIN(tst_HChineseConvertToPY)

#include "tst_hchineseconverttopy.moc"
