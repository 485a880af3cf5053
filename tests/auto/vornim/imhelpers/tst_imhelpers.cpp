// The shared chat helpers: result texts, request kinds, codes, ids, times,
// amounts, thumbnails, contact conversion and server records to messages.

#include "helpers/emojitext.h"
#include "helpers/imhelpers.h"
#include "msgbody/msgbodycodec.h"
#include "immsgmanager/immsghistory.h"
#include "immsgmanager/immsgmanager.h"
#include "smalldisk.h"
#include "vornuserdatamgr.h"

#include <QDateTime>
#include <QProcess>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <cfloat>
#include <cstdio>
#include <limits>

#include <sys/stat.h>

// Checks the shared chat helpers with Qt Test, mostly as tables: a slot ending in _data fills
// rows, and the slot of the same name runs once per row. initTestCase points the VornUserDataMgr
// singleton at a temporary folder, and the thumbnail and picture tests build their paths from that
// shared setting. The client id tests share the IMMsgHistory singleton instead, so each opens it
// on its own folder and closes it again. The executable has two roles: main normally runs the
// tests, but when cliMsgIdsAfterARestart starts it again with an environment variable set, it only
// prints one client id and exits.
Q_DECLARE_METATYPE(SmallDisk::State)

class TstImHelpers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void retCodeText_data();
    void retCodeText();
    void fileReqType_data();
    void fileReqType();
    void stockCode_data();
    void stockCode();
    void msgType_data();
    void msgType();
    void cliMsgIdsInOneMillisecondDifferByOne();
    void cliMsgIdsStayAboveAKeptFailedSend();
    void cliMsgIdsAfterARestart_data();
    void cliMsgIdsAfterARestart();
    void msgTime_data();
    void msgTime();
    void amountText_data();
    void amountText();

    void thumbnailScale_data();
    void thumbnailScale();
    void thumbnailSave_data();
    void thumbnailSave();
    void thumbnailOnAFullDiskIsNotKept_data();
    void thumbnailOnAFullDiskIsNotKept();

    void customerConversionCopiesEveryField();
    void recordsToMessages();
    void recordPicturesOnlyFromTheChatFolder_data();
    void recordPicturesOnlyFromTheChatFolder();
    void emojiTextKeepsEveryCharacter_data();
    void emojiTextKeepsEveryCharacter();

private:
    // Base folder of the user data for the whole run. It is a member so that it outlives every
    // slot; QTemporaryDir deletes the folder when the test object goes.
    QTemporaryDir m_dir;
};

// Qt Test calls this slot by its name before the first test, and a failed check here stops the
// tests from running. Without it the helpers would work in whatever folder the singleton had
// before.
void TstImHelpers::initTestCase()
{
    QVERIFY(m_dir.isValid());
    VornUserDataMgr::getInstance()->setBaseDir(m_dir.path());
    VornUserDataMgr::getInstance()->setCurrentUserId(QStringLiteral("4242"));
}

void TstImHelpers::retCodeText_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");

    const QString fallback = QStringLiteral("fallback");
    // Texts are compared character by character, so the leading space in the text of -5 counts.
    // Codes -202, -203 and -204 share one text on purpose of the table: each still needs its own
    // row.
    const QList<QPair<int, QString>> table = {
        {-1, QStringLiteral("失败")},
        {-2, QStringLiteral("未定义的CMD号")},
        {-3, QStringLiteral("无效参数")},
        {-4, QStringLiteral("请求包体解析失败")},
        {-5, QStringLiteral(" 无效的操作权限")},
        {-10, QStringLiteral("mgo 更新失败")},
        {-11, QStringLiteral("mgo 插入失败")},
        {-12, QStringLiteral("mgo 查询失败")},
        {-13, QStringLiteral("mysql 更新失败")},
        {-14, QStringLiteral("mysql 插入失败")},
        {-15, QStringLiteral("mysql 查询失败")},
        {-16, QStringLiteral("mysql 删除失败")},
        {-17, QStringLiteral("mysql 连接失败")},
        {-100, QStringLiteral("climsgid错误,climsgid不能为空")},
        {-101, QStringLiteral("climsgid错误,climsgid不能重复")},
        {-102, QStringLiteral("clismgid错误,climsgid不能为0")},
        {-103, QStringLiteral("反序列化消息失败")},
        {-104, QStringLiteral("消息的 svrmsgid 错误")},
        {-105, QStringLiteral("因为超时,编辑消息失败(3分钟之内的消息允许编辑)")},
        {-106, QStringLiteral("获取用户数据失败")},
        {-200, QStringLiteral("自定义标签数量已达到20上限\u3002")},
        {-201, QStringLiteral("员工剩余可定义标签数量不够本次批量标签新建")},
        {-202, QStringLiteral("--服务错误")},
        {-203, QStringLiteral("--服务错误")},
        {-204, QStringLiteral("--服务错误")},
        {-205, QStringLiteral("员工-客户不存在服务关系")},
        {-206, QStringLiteral("标签不属于员工")},
    };
    // The code doubles as the row name, so a failure names the code that gave the wrong text.
    for (const auto &row : table)
        QTest::addRow("%d", row.first) << row.first << row.second;
    // Codes next to the known groups must give the caller's fallback: -6 follows -5, -18 follows
    // -17, -99 and -107 enclose -100 to -106, and -199 and -207 enclose -200 to -206. Zero and
    // positive codes have no text either.
    for (int code : {0, 1, -6, -18, -99, -107, -199, -207, std::numeric_limits<int>::min()})
        QTest::addRow("unknown %d", code) << code << fallback;
}

void TstImHelpers::retCodeText()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    QCOMPARE(getRetCodeText(code, QStringLiteral("fallback")), text);
}

void TstImHelpers::fileReqType_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("download");
    QTest::addColumn<int>("upload");

    // The numbers cross over and are easy to swap: message type 12 downloads with 13, while
    // message type 13 downloads with 12. Voice and video share one pair. In each row that has a
    // file, upload is download plus 20, as in 11 and 31.
    QTest::newRow("voice") << 12 << 13 << 33;
    QTest::newRow("image") << 13 << 12 << 32;
    QTest::newRow("video") << 14 << 13 << 33;
    QTest::newRow("file") << 15 << 11 << 31;
    // Types that carry no file give -1 in both directions, so a caller can tell that there is
    // nothing to request.
    QTest::newRow("text") << 11 << -1 << -1;
    QTest::newRow("question") << 16 << -1 << -1;
    QTest::newRow("diagnosis") << 1 << -1 << -1;
}

void TstImHelpers::fileReqType()
{
    QFETCH(int, type);
    QFETCH(int, download);
    QFETCH(int, upload);
    QCOMPARE(getFileReqType(type, false), download);
    QCOMPARE(getFileReqType(type, true), upload);
}

void TstImHelpers::stockCode_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("shortCode");

    // The short code is the last six characters in upper case: "hk00700a" has eight, loses "hk"
    // and becomes "00700A". With fewer than six there is nothing to cut, and the placeholder "--"
    // comes back.
    QTest::newRow("market prefix") << "sh600000" << "600000";
    QTest::newRow("six") << "000001" << "000001";
    QTest::newRow("upper case") << "hk00700a" << "00700A";
    QTest::newRow("five") << "60000" << "--";
    QTest::newRow("empty") << "" << "--";
}

void TstImHelpers::stockCode()
{
    QFETCH(QString, code);
    QFETCH(QString, shortCode);
    QCOMPARE(shortStockCode(code), shortCode);
}

void TstImHelpers::msgType_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("normal");

    // Only these six types pass through unchanged. The list below takes their direct neighbours,
    // such as 10 and 16, and the extremes, all of which must become 0.
    for (int t : {1, 11, 12, 13, 14, 15})
        QTest::addRow("%d kept", t) << t << t;
    for (int t : {0, 2, 3, 10, 16, 17, -1, std::numeric_limits<int>::max()})
        QTest::addRow("%d none", t) << t << 0;
}

void TstImHelpers::msgType()
{
    QFETCH(int, type);
    QFETCH(int, normal);
    QCOMPARE(normalizeMsgType(type), normal);
}

void TstImHelpers::cliMsgIdsInOneMillisecondDifferByOne()
{
    bool sameMillisecond = false;
    // The clock may tick between the two calls, which would hide the case under test. The loop
    // therefore retries until a pair falls inside one millisecond, at most 1000 times.
    for (int attempt = 0; attempt < 1000 && !sameMillisecond; ++attempt) {
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        const quint64 first = createCliMsgId();
        const quint64 second = createCliMsgId();
        const qint64 after = QDateTime::currentMSecsSinceEpoch();
        QVERIFY(second > first);
        // An id is never below the clock in milliseconds at the time of the call, though it may be
        // ahead of it.
        QVERIFY(first >= quint64(before));
        // Equal readings around both calls show that the clock gave them the same millisecond. The
        // clock alone would then give one id twice, so the second must be one higher.
        if (before == after) {
            sameMillisecond = true;
            QCOMPARE(second - first, quint64(1));
        }
    }
    // Without this check a run in which no pair shared a millisecond would pass without having
    // tested the step of one.
    QVERIFY(sameMillisecond);
}

// A failed message keeps its client id in chat.db; an earlier run may have
// given ids ahead of the clock (a burst, a clock set back since). The next
// run's ids are above it, so a resend never finds another message's row.
void TstImHelpers::cliMsgIdsStayAboveAKeptFailedSend()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Replaces the warning handler with one that drops title and text. The handler is static and
    // stays in place after this test.
    IMMsgHistory::setWarningHandler([](const QString &, const QString &) {});
    IMMsgHistory *history = IMMsgHistory::instance();
    history->setCachePath(dir.filePath(QStringLiteral("user")));
    QVERIFY(history->initDB());
    // Closes the history on early returns too, since a failed QVERIFY leaves the function. The
    // guard is declared after dir, so it runs first and the database is closed before its folder
    // is deleted.
    auto close = qScopeGuard([history] { history->unInit(); });
    MessageDef::Message failed;
    failed.fromId = qint64(IMMsgManager::instance()->getUserId());
    failed.toId = 9002;
    failed.dataType = 11;
    // For a failed send this field holds the client id. It lies one hour, or 3600000 ms, ahead of
    // the clock, so an id made from the clock alone would be too low and the test would notice.
    failed.svrmsgid = QDateTime::currentMSecsSinceEpoch() + 3600 * 1000;
    failed.msgtime = unsigned(QDateTime::currentSecsSinceEpoch());
    failed.content.text = QStringLiteral("kept from an earlier run");
    QVERIFY(history->keepFailedSend(failed));
    // The history must report the id just kept, as this is the value that new ids have to exceed.
    QCOMPARE(history->largestKeptClientId(), failed.svrmsgid);
    const quint64 next = createCliMsgId();
    QVERIFY2(next > quint64(failed.svrmsgid), qPrintable(QString::number(next)));
    // The counter must go on from the raised id and not fall back to the clock, which is still
    // about an hour behind.
    QVERIFY(createCliMsgId() > next);
}

namespace {

// Does two jobs: being set marks the process as the child, and its value is the cache folder the
// child opens.
constexpr auto kRestartVariable = "TST_IMHELPERS_RESTARTED";
// Upper limit for the child, so that a child that hangs fails the test instead of blocking the
// run.
constexpr int kChildTimeoutMs = 60 * 1000;

// The child of cliMsgIdsAfterARestart: a new run that opens the history in
// cache and prints the client id of its first send.
int printFirstClientId(const QString &cache)
{
    IMMsgHistory::setWarningHandler([](const QString &title, const QString &text) {
        // Warnings go to stderr because the parent reads the whole of stdout as one number; any
        // other text there would make the parsing fail.
        std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(text));
    });
    // Sets the path but does not call initDB. The id can only end up above the kept ones if
    // createCliMsgId gets to the history by itself, as on the first send of a real run.
    IMMsgHistory::instance()->setCachePath(cache);
    std::printf("%llu\n", static_cast<unsigned long long>(createCliMsgId()));
    IMMsgHistory::instance()->unInit();
    return 0;
}

} // namespace

void TstImHelpers::cliMsgIdsAfterARestart_data()
{
    // Names the state in which the parent leaves the database before the child starts: untouched
    // after closing, without its .clean file, or without its index.
    QTest::addColumn<QString>("left");
    QTest::newRow("closed cleanly") << "closed";
    QTest::newRow("ended without closing it") << "killed";
    QTest::newRow("left by the last version") << "last version";
}

// The first send of the next run, whatever end the last one had and
// whichever version kept the history, gets an id above every failed message
// the history keeps.
void TstImHelpers::cliMsgIdsAfterARestart()
{
    QFETCH(QString, left);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString cache = dir.filePath(QStringLiteral("user"));
    const QString file = cache + QStringLiteral("/history/chat.db");
    IMMsgHistory::setWarningHandler([](const QString &, const QString &) {});
    IMMsgHistory *history = IMMsgHistory::instance();
    history->setCachePath(cache);
    QVERIFY(history->initDB());
    // Two hours, or 7200000 ms, ahead of the clock: far more than the child needs to start, so the
    // clock cannot catch up with the kept ids during the test.
    const qint64 ahead = QDateTime::currentMSecsSinceEpoch() + 2 * 3600 * 1000;
    // The larger id is stored first and the one an hour lower second, each for a different
    // receiver. Taking the last row stored, or looking at the second chat alone, would give a
    // limit that is too low.
    for (const qint64 id : {ahead, ahead - 3600 * 1000}) {
        MessageDef::Message failed;
        failed.fromId = qint64(IMMsgManager::instance()->getUserId());
        failed.toId = id == ahead ? 9002 : 9003;
        failed.dataType = 11;
        failed.svrmsgid = id;
        failed.msgtime = unsigned(QDateTime::currentSecsSinceEpoch());
        failed.content.text = QStringLiteral("kept from the last run");
        QVERIFY(history->keepFailedSend(failed));
    }
    // Closes the database before it is changed and before the child opens it, so the child learns
    // the ids from the files alone and not from this process.
    history->unInit();
    // Closing leaves a .clean file beside the database. Removing it makes the folder look as if
    // the last run ended without closing; the removal must succeed, which also proves that the
    // file was there.
    if (left == QLatin1String("killed"))
        QVERIFY(QFile::remove(file + QStringLiteral(".clean")));
    if (left == QLatin1String("last version")) {
        // Needs the sqlite3 command line tool; if it cannot be started, execute returns a negative
        // value and the comparison fails. Dropping the index gives a database as an earlier
        // version left it, and the largest id must be found all the same. The statement has no IF
        // EXISTS, so a renamed index shows up here as an error.
        QCOMPARE(QProcess::execute(QStringLiteral("sqlite3"), {file, QStringLiteral("DROP INDEX history_failed_sends;")}),
                 0);
    }

    QProcess next;
    // setProcessEnvironment replaces the whole environment, so the variable is added to a copy of
    // the current one. Otherwise the child would lose settings such as library paths.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QLatin1String(kRestartVariable), cache);
    next.setProcessEnvironment(env);
    // Passes the child's stderr on to the test output, while its stdout stays readable here.
    next.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Starts this same executable without arguments; the environment variable alone turns it into
    // the child.
    next.start(QCoreApplication::applicationFilePath(), QStringList());
    // Also returns false when the child could not be started, so the checks below look at a
    // process that did run.
    QVERIFY(next.waitForFinished(kChildTimeoutMs));
    QCOMPARE(next.exitStatus(), QProcess::NormalExit);
    QCOMPARE(next.exitCode(), 0);
    const QByteArray printed = next.readAllStandardOutput().trimmed();
    bool ok = false;
    const quint64 first = printed.toULongLong(&ok);
    // Parsing fails if anything but one number was printed, and the raw output is then the failure
    // message. Being above the larger of the two ids puts it above both.
    QVERIFY2(ok && first > quint64(ahead), printed.constData());
}

void TstImHelpers::msgTime_data()
{
    QTest::addColumn<uint>("time");
    QTest::addColumn<QString>("text");

    const QDate today = QDate::currentDate();
    // Turns a local day and clock time into the seconds a message carries. Local time matters,
    // because the expected texts depend on the local calendar day.
    const auto at = [](const QDate &day, const QTime &clock) {
        return uint(QDateTime(day, clock, Qt::LocalTime).toSecsSinceEpoch());
    };
    // The largest 32-bit value stands for a time that was not set and gives an empty text, not a
    // date far in the future.
    QTest::newRow("not set") << 0xFFFFFFFFu << QString();
    // Seconds are cut, not rounded: 00:00:30 shows as 00:00, and 23:59:59 stays 23:59 instead of
    // moving to the next minute.
    QTest::newRow("early today") << at(today, QTime(0, 0, 30)) << "00:00";
    QTest::newRow("late today") << at(today, QTime(23, 59, 59)) << "23:59";
    // Yesterday means the previous calendar day, not the last 24 hours. Both ends of that day are
    // checked, even though 23:59 may be only minutes ago.
    QTest::newRow("yesterday 23:59") << at(today.addDays(-1), QTime(23, 59)) << QStringLiteral("昨天");
    QTest::newRow("yesterday 00:00") << at(today.addDays(-1), QTime(0, 0)) << QStringLiteral("昨天");
    // Guards against comparing the day of the month alone: on 15 May this row is 15 April and must
    // show 04-15, not a clock time. When last month is shorter, addMonths takes its last day.
    const QDate lastMonth = today.addMonths(-1);
    QTest::newRow("same day last month") << at(lastMonth, QTime(12, 0)) << lastMonth.toString("MM-dd");
    // A time ahead of today, as a clock that is off can produce, shows its date and is not
    // mistaken for today.
    const QDate tomorrow = today.addDays(1);
    QTest::newRow("tomorrow") << at(tomorrow, QTime(8, 0)) << tomorrow.toString("MM-dd");
}

void TstImHelpers::msgTime()
{
    QFETCH(uint, time);
    QFETCH(QString, text);
    QCOMPARE(formatMsgTime(time), text);
}

void TstImHelpers::amountText_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("precision");
    QTest::addColumn<QString>("text");

    // DBL_MAX marks an amount that was not set and gives the placeholder, whatever the precision.
    QTest::newRow("not set") << DBL_MAX << 2 << "--";
    // 12345 divided by 10000 is 1.2345, which two decimals show as 1.23.
    QTest::newRow("wan") << 12345.0 << 2 << QStringLiteral("1.23万");
    // The limit belongs to the larger unit: exactly 10000 is already shown in it, while 9999 below
    // keeps plain digits.
    QTest::newRow("wan boundary") << 10000.0 << 2 << QStringLiteral("1.00万");
    // The unit is chosen by the size without the sign. Comparing the signed value with the limits
    // would leave negative amounts without a unit.
    QTest::newRow("negative yi") << -2.5e8 << 2 << QStringLiteral("-2.50亿");
    QTest::newRow("no unit") << 9999.0 << 2 << "9999.00";
    QTest::newRow("wan yi") << 1e12 << 1 << QStringLiteral("1.0万亿");
    QTest::newRow("negative small") << -12.4 << 0 << "-12";
}

void TstImHelpers::amountText()
{
    QFETCH(double, value);
    QFETCH(int, precision);
    QFETCH(QString, text);
    QCOMPARE(formatAmountText(value, precision), text);
}

void TstImHelpers::thumbnailScale_data()
{
    // Size and format together set how many bytes the pixels take: 200 x 100 in 8-bit grey is
    // 20000 bytes, while the smaller 100 x 100 in ARGB32 is 40000. The rows vary both to show that
    // heavy pictures are not enlarged.
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("format");
    QTest::addColumn<QSize>("scaled");

    QTest::newRow("small and light stays") << QSize(200, 100) << int(QImage::Format_Grayscale8) << QSize(200, 100);
    // The longer side becomes 320 and the other follows in proportion: 1000 x 500 times 0.32 is
    // 320 x 160. The portrait row is the same case turned round.
    QTest::newRow("landscape") << QSize(1000, 500) << int(QImage::Format_ARGB32) << QSize(320, 160);
    QTest::newRow("portrait") << QSize(500, 1000) << int(QImage::Format_ARGB32) << QSize(160, 320);
    QTest::newRow("heavy small square is not enlarged") << QSize(100, 100) << int(QImage::Format_ARGB32)
                                                        << QSize(100, 100);
    // A square has its own limit of 240, so 400 x 400 does not become 320 x 320.
    QTest::newRow("big square") << QSize(400, 400) << int(QImage::Format_ARGB32) << QSize(240, 240);
    QTest::newRow("heavy landscape inside the box") << QSize(300, 200) << int(QImage::Format_ARGB32)
                                                    << QSize(300, 200);
    // The ratio holds for extreme shapes too: 2000 to 320 is a factor of 0.16, which leaves 16 of
    // the 100 rows.
    QTest::newRow("wide strip") << QSize(2000, 100) << int(QImage::Format_Grayscale8) << QSize(320, 16);
}

void TstImHelpers::thumbnailScale()
{
    QFETCH(QSize, size);
    QFETCH(int, format);
    QFETCH(QSize, scaled);

    QImage image(size, QImage::Format(format));
    image.fill(Qt::red);
    scaleImageToThumbnail(image);
    QCOMPARE(image.size(), scaled);
}

void TstImHelpers::thumbnailSave_data()
{
    QTest::addColumn<QString>("name");
    // The format the source picture is written in, independent of its suffix. An empty value means
    // that no source file is created.
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<bool>("copied");

    QTest::newRow("png") << "photo.png" << QByteArray("PNG") << true;
    QTest::newRow("jpeg") << QStringLiteral("照片.jpg") << QByteArray("JPG") << true;
    // Readable by its content, but no writer for the suffix: the original stays in use.
    QTest::newRow("unwritable suffix") << "photo.xyz" << QByteArray("PNG") << false;
    QTest::newRow("missing file") << "missing.png" << QByteArray() << false;
}

void TstImHelpers::thumbnailSave()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, format);
    QFETCH(bool, copied);

    QTemporaryDir source;
    QVERIFY(source.isValid());
    const QString path = source.filePath(name);
    if (!format.isEmpty()) {
        QImage image(QSize(1000, 500), QImage::Format_RGB32);
        image.fill(Qt::blue);
        QVERIFY(image.save(path, format.constData()));
    }
    // The files are listed before and after the call, because earlier rows may have left
    // thumbnails in the same folder.
    const QString imsrc = VornUserDataMgr::getInstance()->getImSrcSourceDir(true);
    const QStringList before = QDir(imsrc).entryList(QDir::Files);

    const QString result = saveThumbnailImage(path);
    const QStringList after = QDir(imsrc).entryList(QDir::Files);
    if (!copied) {
        // When no thumbnail can be made the caller gets its own path back and can go on using it,
        // and the folder must not hold a leftover of the attempt.
        QCOMPARE(result, path);
        QCOMPARE(after, before);
        return;
    }
    QVERIFY(result.startsWith(imsrc));
    // What follows the folder is a number and then the original name, for instance 123photo.png.
    // The number parses only if the folder path ends with its separator, so callers may append a
    // name directly.
    const QString fileName = result.mid(imsrc.size());
    QVERIFY(fileName.endsWith(name));
    bool isNumber = false;
    fileName.left(fileName.size() - name.size()).toLongLong(&isNumber);
    QVERIFY(isNumber);
    QCOMPARE(QImageReader(result).size(), QSize(320, 160));
    QCOMPARE(after.size(), before.size() + 1);

    // A path without a slash has no folder part to take the file name from, and it comes back
    // unchanged.
    QCOMPARE(saveThumbnailImage(QStringLiteral("no-slash.png")), QStringLiteral("no-slash.png"));
}

void TstImHelpers::thumbnailOnAFullDiskIsNotKept_data()
{
    // The enum can be a column type because it is declared as a Qt meta type at the top.
    QTest::addColumn<SmallDisk::State>("state");
    QTest::newRow("full disk") << SmallDisk::Full;
    QTest::newRow("read-only disk") << SmallDisk::ReadOnly;
}

// A thumbnail that did not reach the disk whole is not used: the original
// goes, and no cut copy is left in the chat folder.
void TstImHelpers::thumbnailOnAFullDiskIsNotKept()
{
    QFETCH(SmallDisk::State, state);
    QTemporaryDir source;
    QVERIFY(source.isValid());
    const QString path = source.filePath(QStringLiteral("photo.png"));
    QImage image(QSize(1000, 500), QImage::Format_RGB32);
    image.fill(Qt::blue);
    QVERIFY(image.save(path, "PNG"));

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Declared after dir, whose folder holds the mount point, so the disk object is destroyed
    // before that folder is removed.
    SmallDisk disk;
    const QString root = dir.filePath(QStringLiteral("disk"));
    // Mounting may not be possible on the machine running the tests; the row is then skipped with
    // the reason and does not count as a failure.
    if (!disk.mount(root, 1024))
        QSKIP(qPrintable(QStringLiteral("no small disk of the test's own: %1").arg(disk.errorString())));
    VornUserDataMgr *users = VornUserDataMgr::getInstance();
    users->setBaseDir(root);
    // The singleton is shared by all tests, so its base folder has to go back to m_dir on each way
    // out. The guard runs before the disk object goes, and no later test is left pointing at the
    // small disk.
    const auto restore = qScopeGuard([&] { users->setBaseDir(m_dir.path()); });
    const QString imsrc = users->getImSrcSourceDir(true);
    // The folder has to exist before the state changes, as it could not be created on a read-only
    // disk.
    QVERIFY(QDir().mkpath(imsrc));
    QVERIFY2(disk.setState(state), qPrintable(disk.errorString()));

    QCOMPARE(saveThumbnailImage(path), path);
    // Hidden entries are listed as well, so a temporary file left by a broken write is also found.
    QCOMPARE(QDir(imsrc).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());

    // With room again, the thumbnail is kept.
    QVERIFY2(disk.makeRoom(), qPrintable(disk.errorString()));
    // The same source now gives a thumbnail, which shows that the earlier refusal came from the
    // disk and not from the picture.
    const QString kept = saveThumbnailImage(path);
    QVERIFY(kept.startsWith(imsrc));
    QCOMPARE(QImageReader(kept).size(), QSize(320, 160));
}

void TstImHelpers::customerConversionCopiesEveryField()
{
    Customer c;
    // Needs more than 32 bits, so a conversion that narrows the id to 0x34567890 is noticed.
    c.userinfo.uid = 0x1234567890ULL;
    c.userinfo.name = "张三";
    c.userinfo.nickname = "zs";
    c.userinfo.url = "http://127.0.0.1/h.png";
    c.valid = 1;
    c.remark = "r";
    c.age = "B";
    c.shares_age = "C";
    c.assets = 1.5;
    c.real_assets = 2.5;
    c.product_id = 7;
    c.product_name = "p";
    c.group_name = "g";
    c.service_start_time = 100;
    c.service_end_time = 200;
    LabelInfo label;
    label.lable_id = 9;
    label.lable_info = "vip";
    label.lable_type = 1;
    c.labels = {label};

    const Imx::InnerCustomer inner = toInnerCustomer(c);
    // Members of the inner contact that the customer gives no value for must start as not set:
    // 0xFFFFFFFF for the times, which formatMsgTime shows as empty, and -1 for the role.
    QCOMPARE(inner.firstChatTime, 0xFFFFFFFFu);
    QCOMPARE(inner.lastChatTime, 0xFFFFFFFFu);
    QCOMPARE(inner.role, -1);
    QVERIFY(inner.roleName.empty());
    QVERIFY(!inner.bOnline);
    QVERIFY(!inner.bChecked);

    // Role and checked mark are changed before converting back, to show that they do not disturb
    // the customer's own fields.
    Imx::InnerCustomer marked = inner;
    marked.role = 23;
    marked.bChecked = true;
    const Customer back = toCustomer(marked);
    QCOMPARE(back.userinfo.uid, c.userinfo.uid);
    QCOMPARE(back.userinfo.name, c.userinfo.name);
    QCOMPARE(back.userinfo.nickname, c.userinfo.nickname);
    QCOMPARE(back.userinfo.url, c.userinfo.url);
    QCOMPARE(back.valid, c.valid);
    QCOMPARE(back.remark, c.remark);
    QCOMPARE(back.age, c.age);
    QCOMPARE(back.shares_age, c.shares_age);
    QCOMPARE(back.assets, c.assets);
    QCOMPARE(back.real_assets, c.real_assets);
    QCOMPARE(back.product_id, c.product_id);
    QCOMPARE(back.product_name, c.product_name);
    QCOMPARE(back.group_name, c.group_name);
    QCOMPARE(back.service_start_time, c.service_start_time);
    QCOMPARE(back.service_end_time, c.service_end_time);
    QCOMPARE(back.labels.size(), 1);
    QCOMPARE(back.labels.at(0).lable_id, label.lable_id);
    QCOMPARE(back.labels.at(0).lable_info, label.lable_info);
    QCOMPARE(back.labels.at(0).lable_type, label.lable_type);

    // Lists read contacts back out of a QVariant by this name.
    const int id = QMetaType::type("InnerCustomer");
    // The registered name has no namespace although the type is Imx::InnerCustomer. The lookup
    // comes before qMetaTypeId and fromValue, so the name must be registered by then, and both
    // ways must lead to the same id.
    QVERIFY(id != QMetaType::UnknownType);
    QCOMPARE(id, qMetaTypeId<Imx::InnerCustomer>());
    const QVariant v = QVariant::fromValue(inner);
    QCOMPARE(v.value<Imx::InnerCustomer>().customer.userinfo.uid, c.userinfo.uid);
}

void TstImHelpers::recordsToMessages()
{
    const quint64 self = 1001;
    const quint64 peer = 2002;
    QList<QPair<qint64, uint>> heads;
    Imx::MessageOwner owner;
    owner.selfUid = self;
    // Records each lookup with its arguments, so the end of the test can check how often, in which
    // order and for whom the callback ran.
    owner.headIcon = [&heads](qint64 uid, unsigned int kind) {
        heads.append({uid, kind});
        return QStringLiteral("/head/%1").arg(uid);
    };

    MessageDef::MessageContent withRemote;
    withRemote.image.displayName = "/a.png";
    withRemote.image.remoteUrl = "/g/a.png";
    withRemote.image.width = 10;
    withRemote.image.height = 20;
    MessageDef::MessageContent withoutRemote;
    withoutRemote.image.displayName = "/b.png";
    MessageDef::MessageContent text;
    text.text = QStringLiteral("你好");

    QVector<MsgData> records(5);
    QVERIFY(Imx::encodeMsgBody(withRemote, 13, &records[0].msg));
    records[0].cli_msg_type = 13;
    records[0].fromuid = self;
    records[0].svr_msg_type = 0;
    // Record statuses are translated: in this test 1001 becomes 5, 1000 becomes 4, 3 stays 3 and
    // the unknown 7 becomes 0.
    records[0].status = 1001;
    records[0].svrmsgid = 77;
    records[0].msgtime = 1700000000;
    QVERIFY(Imx::encodeMsgBody(withoutRemote, 13, &records[1].msg));
    records[1].cli_msg_type = 13;
    records[1].fromuid = 999; // not the peer's own uid: the caller's peer is used
    records[1].status = 7;
    QVERIFY(Imx::encodeMsgBody(text, 11, &records[2].msg));
    records[2].cli_msg_type = 11;
    records[2].fromuid = peer;
    records[2].svr_msg_type = 1;
    records[2].status = 1000;
    records[3].cli_msg_type = 16;
    // A valid text body under type 16, which normalizeMsgType turns into 0. The content must stay
    // empty because of the type, not because the body failed to decode.
    records[3].msg = records[2].msg;
    records[3].fromuid = peer;
    records[3].status = 3;
    records[4].cli_msg_type = 11;
    // Two bytes that do not decode as a body. The record must still give a message, so one broken
    // entry neither shortens the list nor shifts the others.
    records[4].msg = "\xff\xff";
    records[4].fromuid = peer;

    const QList<MessageDef::Message> messages = Imx::convertToMessageList(records, peer, 1, owner);
    QCOMPARE(messages.size(), 5);

    const MessageDef::Message &own = messages.at(0);
    QCOMPARE(own.svrTypeFlag, 0);
    // The direction comes from comparing the record's sender with selfUid: equal means sent,
    // anything else means incoming.
    QCOMPARE(own.incoming, 0);
    QCOMPARE(own.fromId, qint64(self));
    QCOMPARE(own.toId, qint64(peer));
    QCOMPARE(own.headImg, QStringLiteral("/head/1001"));
    QCOMPARE(own.dataType, 13);
    QCOMPARE(own.svrmsgid, qint64(77));
    QCOMPARE(own.msgtime, 1700000000u);
    QCOMPARE(own.status, 5);
    QCOMPARE(own.content.image.remoteUrl, QStringLiteral("/g/a.png"));
    // The record names no thumbnail of its own, so the remote address of the picture serves for
    // both. The second record has no remote address, and both stay empty there.
    QCOMPARE(own.content.image.thumbnailRemotePath, QStringLiteral("/g/a.png"));
    QCOMPARE(own.content.image.width, 10);

    const MessageDef::Message &second = messages.at(1);
    QCOMPARE(second.svrTypeFlag, 0); // not set counts as ordinary
    QCOMPARE(second.incoming, 1);
    QCOMPARE(second.fromId, qint64(peer));
    QCOMPARE(second.toId, qint64(self));
    QCOMPARE(second.headImg, QStringLiteral("/head/2002"));
    QCOMPARE(second.status, 0);
    QCOMPARE(second.content.image.displayName, QStringLiteral("/b.png"));
    QVERIFY(second.content.image.remoteUrl.isEmpty());
    QVERIFY(second.content.image.thumbnailRemotePath.isEmpty());

    QCOMPARE(messages.at(2).svrTypeFlag, 1);
    QCOMPARE(messages.at(2).status, 4);
    QCOMPARE(messages.at(2).content.text, QStringLiteral("你好"));

    QCOMPARE(messages.at(3).dataType, 0);
    QCOMPARE(messages.at(3).status, 3);
    QVERIFY(messages.at(3).content.text.isEmpty());

    QCOMPARE(messages.at(4).dataType, 11); // a broken body leaves the text empty
    QVERIFY(messages.at(4).content.text.isEmpty());
    // This record had no server id set, and that comes out as the largest qint64, not as 0.
    QCOMPARE(messages.at(4).svrmsgid, std::numeric_limits<qint64>::max());

    // Each side's head is looked up once per call, however long the history.
    const QList<QPair<qint64, uint>> expectedHeads = {{qint64(self), 0xFFFFFFFFu}, {qint64(peer), 1u}};
    // Five records, four of them from the peer, lead to two lookups: the user's own head first
    // with the kind 0xFFFFFFFF, then the peer's with the kind 1 given to the conversion.
    QCOMPARE(heads, expectedHeads);
}

void TstImHelpers::recordPicturesOnlyFromTheChatFolder_data()
{
    // Picks how the test builds the path; received picks the sender of the record, and shown tells
    // whether the local path may survive the conversion.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("received");
    QTest::addColumn<bool>("shown");
    QTest::newRow("received, plain file in the folder") << "inside" << true << true;
    QTest::newRow("received, file elsewhere") << "outside" << true << false;
    QTest::newRow("received, climbing out of the folder") << "climb" << true << false;
    QTest::newRow("received, link in the folder to a file elsewhere") << "link" << true << false;
    QTest::newRow("received, FIFO in the folder") << "fifo" << true << false;
    QTest::newRow("received, link in the folder to a device") << "device" << true << false;
    QTest::newRow("received, missing file") << "missing" << true << false;
    // The server marks a record as the user's own: its path is the server's word too.
    QTest::newRow("own, picture this client sent") << "sent" << false << true;
    QTest::newRow("own, plain file in the folder") << "inside" << false << true;
    QTest::newRow("own, file elsewhere") << "outside" << false << false;
    QTest::newRow("own, FIFO in the folder") << "fifo" << false << false;
    QTest::newRow("own, link in the folder to a file elsewhere") << "link" << false << false;
    QTest::newRow("own, link in the folder to a device") << "device" << false << false;
}

// The local path of a picture in a server record, received or marked as the
// user's own, is kept only when it names a plain file in the chat's own folder.
void TstImHelpers::recordPicturesOnlyFromTheChatFolder()
{
    QFETCH(QString, kind);
    QFETCH(bool, received);
    QFETCH(bool, shown);
    const QString folder = VornUserDataMgr::getInstance()->getImSrcSourceDir(false);
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/originalImg")));
    QVERIFY(QDir().mkpath(m_dir.path() + QStringLiteral("/elsewhere")));
    const QString elsewhere = m_dir.path() + QStringLiteral("/elsewhere/secret.png");
    // Each kind has its own file name, so a link or FIFO made for one kind does not get in the way
    // of another.
    const QString inside = folder + QStringLiteral("/originalImg/") + kind + QStringLiteral(".png");
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QVERIFY(picture.save(elsewhere));
    QString path;
    if (kind == QLatin1String("inside")) {
        QVERIFY(picture.save(inside));
        path = inside;
    } else if (kind == QLatin1String("outside")) {
        path = elsewhere;
    } else if (kind == QLatin1String("sent")) {
        // What the message page keeps of a picture the user sends.
        QImage large(800, 600, QImage::Format_RGB32);
        large.fill(Qt::blue);
        const QString original = m_dir.path() + QStringLiteral("/elsewhere/holiday.png");
        QVERIFY(large.save(original));
        path = saveThumbnailImage(original);
        // saveThumbnailImage returns the original path when it fails. Without this check the row
        // would go on with a file outside the chat folder.
        QVERIFY(path != original);
    } else if (kind == QLatin1String("climb")) {
        // The text starts with the chat folder, but the two steps up lead out of it. Comparing the
        // start of the path before resolving it would wrongly accept this one.
        path = folder + QStringLiteral("/originalImg/../../elsewhere/secret.png");
    } else if (kind == QLatin1String("link")) {
        // The same kind runs once as received and once as own, and a link cannot be created over
        // the one the first row left. The FIFO and device cases remove theirs for the same reason.
        QFile::remove(inside);
        QVERIFY(QFile::link(elsewhere, inside));
        path = inside;
    } else if (kind == QLatin1String("fifo")) {
        QFile::remove(inside);
        // Opening a FIFO for reading waits until something writes to it, so the kind of file has
        // to be checked before any attempt to read it.
        QCOMPARE(::mkfifo(QFile::encodeName(inside).constData(), 0600), 0);
        path = inside;
    } else if (kind == QLatin1String("device")) {
        QFile::remove(inside);
        // The device delivers bytes without end, so reading it as a picture would not finish. The
        // link itself lies in the folder, and only following it shows what it names.
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), inside));
        path = inside;
    } else {
        path = folder + QStringLiteral("/originalImg/none.png");
    }

    const quint64 self = 1001;
    const quint64 peer = 2002;
    MessageDef::MessageContent content;
    content.image.displayName = QStringLiteral("p.png");
    content.image.localUrl = path;
    QVector<MsgData> records(1);
    QVERIFY(Imx::encodeMsgBody(content, 13, &records[0].msg));
    records[0].cli_msg_type = 13;
    records[0].fromuid = received ? peer : self;
    // No headIcon is set here, so the conversion also has to work without that callback.
    Imx::MessageOwner owner;
    owner.selfUid = self;
    const QList<MessageDef::Message> messages = Imx::convertToMessageList(records, peer, 0xFFFFFFFFu, owner);
    QCOMPARE(messages.size(), 1);
    // A path that is kept comes back resolved, without links or dots, so it is compared with the
    // canonical form and not with the text that was sent.
    const QString expected = shown ? QFileInfo(path).canonicalFilePath() : QString();
    // canonicalFilePath is empty for a file that does not exist. Without this check a row that
    // should show its picture could pass by comparing two empty paths.
    QVERIFY(!shown || !expected.isEmpty());
    QCOMPARE(messages.first().content.image.localUrl, expected);
    // Dropping the local path must leave the rest of the picture's data alone.
    QCOMPARE(messages.first().content.image.displayName, QStringLiteral("p.png"));
}

void TstImHelpers::emojiTextKeepsEveryCharacter_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("text");
    // U+FEFF is EF BB BF in UTF-8. Decoders often take it at the start of a text for a signature
    // and drop it, so the expected texts are built from the character itself.
    const QChar mark(0xFEFF);
    QTest::newRow("byte-order mark alone") << QStringLiteral("EFBBBF") << QString(mark);
    // Lower-case digits are accepted like upper-case ones. Both marks must stay, the leading one
    // included.
    QTest::newRow("two marks") << QStringLiteral("efbbbfefbbbf") << QString(mark) + mark;
    QTest::newRow("mark before an emoji") << QStringLiteral("EFBBBFF09F9880")
                                          << QString(mark) + QString::fromUtf8("\xF0\x9F\x98\x80");
    QTest::newRow("emoji") << QStringLiteral("F09F9880") << QString::fromUtf8("\xF0\x9F\x98\x80");
    // EF announces three bytes and only two follow. The result is empty, not a replacement
    // character.
    QTest::newRow("cut UTF-8") << QStringLiteral("EFBB") << QString();
}

void TstImHelpers::emojiTextKeepsEveryCharacter()
{
    QFETCH(QString, code);
    QFETCH(QString, text);
    QCOMPARE(Imx::emojiTextFromCode(code), text);
}

int main(int argc, char **argv)
{
    // This must come before the tests start: a child that ran them would reach
    // cliMsgIdsAfterARestart itself and start further children.
    if (qEnvironmentVariableIsSet(kRestartVariable)) {
        QCoreApplication app(argc, argv);
        return printFirstClientId(qEnvironmentVariable(kRestartVariable));
    }
    // The macro creates the application object, runs the slots of the class and returns the result
    // as the exit code.
    QTEST_MAIN_IMPL(TstImHelpers)
}
#include "tst_imhelpers.moc"
