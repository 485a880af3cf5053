/*
 * Qt Test cases that drive a HistoryFacePanel against a real SQLite file and a local HTTP file
 * server. A case queues INSERT statements, writes them in one go with the sqlite3 command, then
 * works the panel through its search box, scroll bars and signals and reads the models back. Each
 * case gets a new database folder, while the contacts, thread pool, served pictures and file
 * server are set up once and shared. Rows therefore have to be queued and seeded before the panel
 * queries for them.
 */
#include "historynavigative/historychatrecorddelegate.h"
#include "historynavigative/faceinputwnd.h"
#include "historynavigative/headlabel.h"
#include "historynavigative/historychatrecordmodel.h"
#include "historynavigative/historychatrecordview.h"
#include "datamgr/iminnerdatamgr.h"
#include "historynavigative/historyfacepanel.h"
#include "imhttprequest/imhttprequest.h"
#include "immsgmanager/historysearchindex.h"
#include "immsgmanager/immsghistory.h"
#include "immsgmanager/immsgmanager.h"
#include "immsgmanager/imreqmsg.h"
#include "pythonpeer.h"
#include "resource/resourcehelper.h"
#include "threadpool/threadpool.h"
#include "vorncfg.h"
#include "vornuserdatamgr.h"

#include <QtTest>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTemporaryDir>

#include <memory>

namespace {

// Same id as the "7" handed to VornUserDataMgr in initTestCase(); messages from it count as the
// user's own.
constexpr qint64 kOwn = 7;
constexpr qint64 kPeer = 1001;
// A second contact, used for rows that must stay out of kPeer's results and for the contact that
// has a nickname but no name.
constexpr qint64 kOther = 2002;
constexpr int kSqliteTimeoutMs = 20 * 1000;

// Seconds for a local wall-clock time, so the day limits the gallery cases expect fall at local
// midnight in whatever zone the test runs.
uint localTime(int y, int m, int d, int h, int min = 0)
{
    return static_cast<uint>(QDateTime(QDate(y, m, d), QTime(h, min)).toSecsSinceEpoch());
}

// Makes an SQL string literal by doubling single quotes: it's becomes 'it''s'.
QString sqlText(const QString &text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

} // namespace

class tst_HistoryFacePanel : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the first and last of these four once, and init() and cleanup() around each
    // case; a data-driven case gets them around each of its rows.
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void buildsClosedOverTextPage();
    void typingQueriesPerKeystroke();
    void fortyOneMatchesPageOnScroll();
    void exactlyFortyMatches();
    void keywordsMatchLiterally_data();
    void keywordsMatchLiterally();
    void noMatchAndClear();
    void shortWordFillsItsPage();
    void resultClickReports();
    void headingFromContacts();
    void nameBySide_data();
    void nameBySide();
    void closeButton();
    void galleryDaysAcrossYear();
    void galleryLaterPageJoinsDay();
    void galleryRepeatedBottomReplacesDownload();

private:
    // Statements are joined as they come, so each has to end with its own semicolon.
    void sqlite(const QString &sql) { m_seed += sql; }
    // Runs the collected inserts through the sqlite3 command in one transaction.
    void seed();
    // A time of 0 means 1760000000 + id, which makes a higher id the newer message.
    void insertText(qint64 id, qint64 from, qint64 to, const QString &text, uint time = 0);
    void insertImage(qint64 id, qint64 from, qint64 to, uint time, const QString &file);
    QStringList shownTexts(HistoryFacePanel &panel) const;
    QList<QList<qint64>> shownDays(HistoryFacePanel &panel) const;
    void scrollToBottom(HistoryChatRecordView *view);
    // Shown at the size that pages scroll in, for the peer.
    void showForPeer(HistoryFacePanel &panel);
    int downloadsSeen();
    // init() points the history at the "user" folder and checks that the database appears at this
    // path.
    QString dbFile() const { return m_dir->path() + QStringLiteral("/user/history/chat.db"); }

    QTemporaryDir m_base;
    QTemporaryDir m_served;
    // Held by pointer so that init() can give each case a folder of its own.
    QScopedPointer<QTemporaryDir> m_dir;
    QProcess m_fileServer;
    quint16 m_filePort = 0;
    // A running total: lines read from the server's output are gone from the process, so the count
    // has to be kept here.
    int m_downloadLines = 0;
    QString m_seed;
};

void tst_HistoryFacePanel::initTestCase()
{
    QVERIFY(m_base.isValid());
    QVERIFY(m_served.isValid());
    VornUserDataMgr::getInstance()->setBaseDir(m_base.path());
    VornUserDataMgr::getInstance()->setCurrentUserId(QStringLiteral("7"));
    ThreadPool::GetInstance()->Init(2);
    // A port of 0 is taken as a server that did not start.
    m_filePort = PythonPeer::start(m_fileServer, QStringLiteral(VORN_SOURCE_DIR "/tests/peers/chat_file_server.py"),
                                   {QStringLiteral("--folder"), m_served.path()});
    QVERIFY(m_filePort != 0);
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(m_filePort);
    // downloadsSeen() looks for the second of these paths in the server's output; the two must
    // stay in step.
    IMHttpRequest::instance()->setAddress(base + "/up/ok", base + "/down/ok");

    // Plain colours let one pixel tell which picture was fetched or drawn; pic3.png is the yellow
    // one.
    const QColor colors[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};
    for (int i = 0; i < 4; ++i) {
        QImage img(20, 20, QImage::Format_RGB32);
        img.fill(colors[i]);
        QVERIFY(img.save(m_served.filePath(QStringLiteral("pic%1.png").arg(i))));
    }

    Imx::ImInnerDataMgr *cache = Imx::ImInnerDataMgr::instance();
    cache->getResourceHelper()->init();
    Imx::InnerCustomer peer;
    peer.customer.userinfo.uid = kPeer;
    peer.customer.userinfo.name = "Wang Wu";
    peer.customer.userinfo.nickname = "ww";
    // No name is set, so the adviser side has to fall back to the nickname.
    Imx::InnerCustomer nameless;
    nameless.customer.userinfo.uid = kOther;
    nameless.customer.userinfo.nickname = "only nick";
    cache->setMailList({peer, nameless}, {{quint64(kPeer), peer}, {quint64(kOther), nameless}});

    IMMsgManager::instance()->setPacketProcessor(nullptr);
    IMMsgManager::instance()->requestSender()->setUserId(kOwn);
}

void tst_HistoryFacePanel::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    // This has to leave a database ready for use, because seed() inserts rows and creates no
    // table.
    IMMsgHistory::instance()->setCachePath(m_dir->path() + QStringLiteral("/user"));
    QVERIFY(QFile::exists(dbFile()));
}

void tst_HistoryFacePanel::cleanup()
{
    // The history is shut down before its folder goes, since the database file lives in that
    // folder.
    IMMsgHistory::instance()->unInit();
    m_dir.reset();
    // Drops inserts that a case queued but did not seed, so they cannot reach the next case.
    m_seed.clear();
}

void tst_HistoryFacePanel::cleanupTestCase()
{
    ThreadPool::GetInstance()->UnInit();
    PythonPeer::stop(m_fileServer);
}

void tst_HistoryFacePanel::seed()
{
    // Taken and cleared first, so another seed() in the same case sends just the rows added since.
    const QString sql = m_seed;
    m_seed.clear();
    QProcess process;
    // QProcess passes the SQL as one argument without a shell, so the quotes in it need no further
    // escaping.
    process.start(QStringLiteral("sqlite3"), {dbFile(), QStringLiteral("BEGIN;") + sql + QStringLiteral("COMMIT;")});
    // A failed check in a helper like this one records the failure and returns from the helper
    // alone; the calling case carries on.
    QVERIFY(process.waitForFinished(kSqliteTimeoutMs));
    QVERIFY2(process.exitCode() == 0, process.readAllStandardError().constData());
}

void tst_HistoryFacePanel::insertText(qint64 id, qint64 from, qint64 to, const QString &text, uint time)
{
    // The text goes in as the last arg() call because it may hold percent signs: were it placed
    // earlier, a later call could take part of it for a placeholder. Text rows have dataType 11,
    // picture rows 13.
    sqlite(QStringLiteral("INSERT INTO history_table (svrmsgid, msgtime, fromId, toId, dataType, headImg, status, "
                          "msgcontent) VALUES (%1, %2, %3, %4, 11, '', 0, %5);")
               .arg(id)
               .arg(time ? time : 1760000000u + uint(id))
               .arg(from)
               .arg(to)
               .arg(sqlText(text)));
}

void tst_HistoryFacePanel::insertImage(qint64 id, qint64 from, qint64 to, uint time, const QString &file)
{
    // %5 stands in two places, so one call fills both the display name and the remote path.
    // localUrl starts empty, which leaves the picture to be downloaded.
    sqlite(QStringLiteral("INSERT INTO history_table (svrmsgid, msgtime, fromId, toId, dataType, headImg, status, "
                          "displayName, localUrl, remoteUrl) VALUES (%1, %2, %3, %4, 13, '', 0, '%5', '', "
                          "'/data/im_server/filesave/%5');")
               .arg(id)
               .arg(time)
               .arg(from)
               .arg(to)
               .arg(file));
}

// Reads the model, not the painted rows, so it also works for a panel that was not shown. The
// order is the model's, newest first.
QStringList tst_HistoryFacePanel::shownTexts(HistoryFacePanel &panel) const
{
    QStringList texts;
    for (const RecordTextData &record : panel.textView()->recordModel()->textRecords())
        texts << record.content;
    return texts;
}

// One inner list of message ids per day, with the newest day first and the newest id first within
// it.
QList<QList<qint64>> tst_HistoryFacePanel::shownDays(HistoryFacePanel &panel) const
{
    QList<QList<qint64>> days;
    for (const QList<RecordImgData> &day : panel.imageView()->recordModel()->dayRows()) {
        QList<qint64> ids;
        for (const RecordImgData &each : day)
            ids << each.svrmsgid;
        days << ids;
    }
    return days;
}

void tst_HistoryFacePanel::scrollToBottom(HistoryChatRecordView *view)
{
    // Lets pending layout work finish, so that the scroll range matches the rows just loaded.
    QApplication::processEvents();
    QScrollBar *bar = view->verticalScrollBar();
    // The rows have to overflow the view, or there is no bottom to scroll to.
    QVERIFY(bar->maximum() > 0);
    // A scroll bar reports a change of value only, so a view already at the bottom must leave it
    // before it can arrive there again.
    bar->setValue(0);
    bar->setValue(bar->maximum());
}

void tst_HistoryFacePanel::showForPeer(HistoryFacePanel &panel)
{
    // 267 is the panel's fixed width; at 500 high, a page of 40 results overflows the list.
    panel.resize(267, 500);
    panel.setUserID(kPeer);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
}

int tst_HistoryFacePanel::downloadsSeen()
{
    // Takes the whole lines that have arrived and leaves a partial one for the next call. The
    // result counts from the start of the program, so cases compare differences.
    while (m_fileServer.canReadLine()) {
        if (m_fileServer.readLine().contains("\"/down/ok\""))
            ++m_downloadLines;
    }
    return m_downloadLines;
}

void tst_HistoryFacePanel::buildsClosedOverTextPage()
{
    // The cache key changes when the application icon is replaced, which building a panel must not
    // do.
    const qint64 iconKey = QApplication::windowIcon().cacheKey();
    HistoryFacePanel panel;
    QCOMPARE(QApplication::windowIcon().cacheKey(), iconKey);
    QCOMPARE(panel.windowTitle(), QStringLiteral("HistoryFacePanel"));
    QCOMPARE(panel.minimumWidth(), 267);
    QCOMPARE(panel.maximumWidth(), 267);
    QCOMPARE(panel.stack()->currentIndex(), 0);
    QCOMPARE(panel.titleLabel()->text(), QStringLiteral("聊天记录"));
    // The flag starts true and goes false once a page comes back short, as the paging cases check.
    QVERIFY(panel.hasMoreResults());
    QCOMPARE(panel.downloadRequestId(), HistoryFacePanel::kNoDownload);
    panel.setCurrentView(1);
    QCOMPARE(panel.titleLabel()->text(), QStringLiteral("图片"));
    panel.setCurrentView(0);
    QCOMPARE(panel.titleLabel()->text(), QStringLiteral("聊天记录"));
}

void tst_HistoryFacePanel::typingQueriesPerKeystroke()
{
    // Odd ids come from the peer and even ones from the user, so both directions of the
    // conversation have to be searched.
    for (int i = 1; i <= 41; ++i)
        insertText(i, i % 2 ? kPeer : kOwn, i % 2 ? kOwn : kPeer, QStringLiteral("第%1次涨停").arg(i));
    // Matches the first character alone. Being the newest of the peer's rows it leads the first
    // result, then drops out when the second character is typed.
    insertText(50, kPeer, kOwn, QStringLiteral("涨了"));
    // Newest of all and holds the whole keyword, but belongs to another conversation.
    insertText(51, kOther, kOwn, QStringLiteral("别人的涨停"));

    seed();
    HistoryFacePanel panel;
    panel.setUserID(kPeer);
    QLineEdit *edit = panel.searchBox()->lineEdit();
    edit->insert(QStringLiteral("涨"));
    QStringList shown = shownTexts(panel);
    QCOMPARE(shown.size(), 40);
    QCOMPARE(shown.first(), QStringLiteral("涨了"));
    QCOMPARE(panel.textView()->keyword(), QStringLiteral("涨"));

    // Of the 41 matches, the page of 40 holds ids 41 down to 2.
    edit->insert(QStringLiteral("停"));
    shown = shownTexts(panel);
    QCOMPARE(shown.size(), 40);
    QCOMPARE(shown.first(), QStringLiteral("第41次涨停"));
    QCOMPARE(shown.last(), QStringLiteral("第2次涨停"));
    QVERIFY(!shown.contains(QStringLiteral("别人的涨停")));
    QCOMPARE(panel.textView()->keyword(), QStringLiteral("涨停"));

    // Names: the own record for own messages, the contact's nickname otherwise.
    const QVector<RecordTextData> &records = panel.textView()->recordModel()->textRecords();
    // Record 0 is id 41, sent by the peer; record 1 is id 40, the user's own.
    QCOMPARE(records.at(0).name, QStringLiteral("ww"));
    QCOMPARE(records.at(1).name,
             QString::fromStdString(Imx::ImInnerDataMgr::instance()->getSelfInfo().userinfo.nickname));
}

void tst_HistoryFacePanel::fortyOneMatchesPageOnScroll()
{
    for (int i = 1; i <= 41; ++i)
        insertText(i, kPeer, kOwn, QStringLiteral("涨停 %1").arg(i));
    seed();
    HistoryFacePanel panel;
    showForPeer(panel);
    panel.searchBox()->lineEdit()->setText(QStringLiteral("涨停"));
    QCOMPARE(shownTexts(panel).size(), 40);
    QVERIFY(panel.hasMoreResults());

    // The first page held ids 41 to 2. The next brings id 1 alone, and a page of fewer than 40
    // ends the paging.
    scrollToBottom(panel.textView());
    QStringList shown = shownTexts(panel);
    QCOMPARE(shown.size(), 41);
    QCOMPARE(shown.last(), QStringLiteral("涨停 1"));
    QVERIFY(!panel.hasMoreResults());

    // Reaching the bottom again after the end must not add rows twice.
    scrollToBottom(panel.textView());
    QCOMPARE(shownTexts(panel).size(), 41);
    // The button with the unchanged keyword after the short page changes nothing.
    panel.searchBox()->searchButton()->click();
    QCOMPARE(shownTexts(panel).size(), 41);
}

void tst_HistoryFacePanel::exactlyFortyMatches()
{
    for (int i = 1; i <= 40; ++i)
        insertText(i, kOwn, kPeer, QStringLiteral("利好 %1").arg(i));
    seed();
    HistoryFacePanel panel;
    showForPeer(panel);
    panel.searchBox()->lineEdit()->setText(QStringLiteral("利好"));
    QCOMPARE(shownTexts(panel).size(), 40);
    // A full page cannot tell whether more follow, so the flag stays true until the next query
    // comes back empty.
    QVERIFY(panel.hasMoreResults());
    scrollToBottom(panel.textView());
    QCOMPARE(shownTexts(panel).size(), 40);
    QVERIFY(!panel.hasMoreResults());
    scrollToBottom(panel.textView());
    QCOMPARE(shownTexts(panel).size(), 40);
}

void tst_HistoryFacePanel::keywordsMatchLiterally_data()
{
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QStringList>("expected");
    // Taken as SQL wildcards, % and _ would match nearly everything. Expected texts are newest
    // first, so "up 100%" (id 101) stands before "a%b" (id 100).
    QTest::newRow("percent") << QStringLiteral("%") << QStringList{"up 100%", "a%b"};
    QTest::newRow("underscore") << QStringLiteral("_") << QStringList{"a_b"};
    QTest::newRow("quote") << QStringLiteral("it's") << QStringList{"it's fine"};
    // Case counts: "Hello" finds id 107 alone and "hello" id 108 alone, where SQLite's plain LIKE
    // would give both for either.
    QTest::newRow("upper case") << QStringLiteral("Hello") << QStringList{"Hello there"};
    QTest::newRow("lower case") << QStringLiteral("hello") << QStringList{"say hello"};
}

void tst_HistoryFacePanel::keywordsMatchLiterally()
{
    QFETCH(QString, keyword);
    QFETCH(QStringList, expected);
    // "ab", "axb" and "its fine" are near misses that a wildcard or a dropped quote would let in.
    const QStringList texts{"a%b", "up 100%", "ab", "axb", "a_b", "its fine", "it's fine", "Hello there", "say hello"};
    for (int i = 0; i < texts.size(); ++i)
        insertText(100 + i, kPeer, kOwn, texts.at(i));
    seed();
    HistoryFacePanel panel;
    panel.setUserID(kPeer);
    panel.searchBox()->lineEdit()->setText(keyword);
    QCOMPARE(shownTexts(panel), expected);
}

void tst_HistoryFacePanel::noMatchAndClear()
{
    insertText(1, kPeer, kOwn, QStringLiteral("nothing here"));
    seed();
    HistoryFacePanel panel;
    panel.setUserID(kPeer);
    panel.searchBox()->lineEdit()->setText(QStringLiteral("涨停"));
    QCOMPARE(panel.textView()->model()->rowCount(), 0);
    // searching() tells a search that found nothing from an empty box: both show no rows, but it
    // is true here and false after clear().
    QVERIFY(panel.textView()->searching());
    panel.searchBox()->lineEdit()->setText(QStringLiteral("nothing"));
    QCOMPARE(panel.textView()->model()->rowCount(), 1);
    panel.searchBox()->lineEdit()->clear();
    QCOMPARE(panel.textView()->model()->rowCount(), 0);
    QVERIFY(!panel.textView()->searching());
    // Clearing the box must also leave the flag true, ready for the next keyword.
    QVERIFY(panel.hasMoreResults());
}

// A word of two characters is looked for a window of the newest messages
// per step: the key shows what the newest window holds, further steps run
// by themselves until the page holds what the whole search's first page
// does, and the next page follows on scrolling as ever.
void tst_HistoryFacePanel::shortWordFillsItsPage()
{
    const int look = HistorySearchIndex::kRowsPerLook;
    // Two full windows and ten rows over. Counted back from the newest row, the old matches
    // straddle the last limit: ids 11 to 30 lie in the second window, 1 to 10 in the third.
    const int rows = 2 * look + 10;
    // One recursive statement makes the rows, so the command line stays short however large the
    // window is. The space in "i % 2" matters, as arg() would take "%2" for a placeholder.
    sqlite(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                          "INSERT INTO history_table (svrmsgid, msgtime, fromId, toId, dataType, headImg, status, "
                          "msgcontent) SELECT i, 1760000000 + i, CASE i % 2 WHEN 1 THEN %2 ELSE %3 END, "
                          "CASE i % 2 WHEN 1 THEN %3 ELSE %2 END, 11, '', 0, "
                          "CASE WHEN i <= 30 OR i > %4 THEN '涨停 ' || i ELSE 'plain ' || i END FROM n;")
               .arg(rows)
               .arg(kPeer)
               .arg(kOwn)
               .arg(rows - 30));
    seed();
    HistoryFacePanel panel;
    showForPeer(panel);

    panel.searchBox()->lineEdit()->setText(QStringLiteral("涨停"));
    // The newest window gives 30 matches at once, ten short of a page.
    QStringList expected;
    for (int i = rows; i > rows - 30; --i)
        expected << QStringLiteral("涨停 %1").arg(i);
    QCOMPARE(shownTexts(panel), expected);
    QVERIFY(!panel.textView()->searching());
    // The further steps add ids 30 to 21, which fills the page to 40.
    for (int i = 30; i > 20; --i)
        expected << QStringLiteral("涨停 %1").arg(i);
    QTRY_COMPARE(shownTexts(panel), expected);
    QVERIFY(panel.hasMoreResults());

    // Just 20 matches are left, fewer than a page, so the flag goes false.
    scrollToBottom(panel.textView());
    for (int i = 20; i > 0; --i)
        expected << QStringLiteral("涨停 %1").arg(i);
    QTRY_COMPARE(shownTexts(panel), expected);
    QVERIFY(!panel.hasMoreResults());

    // Not found is said once every window is looked through.
    panel.searchBox()->lineEdit()->setText(QStringLiteral("跌"));
    QCOMPARE(panel.textView()->model()->rowCount(), 0);
    QVERIFY(!panel.textView()->searching());
    QTRY_VERIFY(panel.textView()->searching());
    QCOMPARE(panel.textView()->model()->rowCount(), 0);
}

void tst_HistoryFacePanel::resultClickReports()
{
    insertText(70, kPeer, kOwn, QStringLiteral("涨停 a"), 1765000000u);
    insertText(71, kOwn, kPeer, QStringLiteral("涨停 b"), 1765000100u);
    seed();
    HistoryFacePanel panel;
    showForPeer(panel);
    QSignalSpy clicked(&panel, &HistoryFacePanel::signalItemClicked);
    panel.searchBox()->lineEdit()->setText(QStringLiteral("涨停"));
    HistoryChatRecordView *view = panel.textView();
    // Row 1 is the older message, id 70, because id 71 is newer and takes row 0. The panel has to
    // be on screen for the row to have a place to click.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(1, 0)).center());
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(clicked.first().at(0).toLongLong(), qint64(70));
    QCOMPARE(clicked.first().at(1).toUInt(), 1765000000u);
}

void tst_HistoryFacePanel::headingFromContacts()
{
    HistoryFacePanel panel;
    panel.setUserID(kPeer);
    QCOMPARE(panel.searchBox()->headLabel()->name(), QStringLiteral("ww"));
    // Somebody not among the contacts: no name, and a default head.
    panel.setUserID(999);
    // The name of the contact shown before must not linger.
    QCOMPARE(panel.searchBox()->headLabel()->name(), QString());
    QVERIFY(!panel.searchBox()->headLabel()->headImage().isNull());
}

void tst_HistoryFacePanel::nameBySide_data()
{
    QTest::addColumn<int>("edition");
    QTest::addColumn<qint64>("uid");
    QTest::addColumn<QString>("name");
    // Edition 1 stands for the customer side and 4 for the adviser side.
    QTest::newRow("customer side: nickname") << 1 << kPeer << QStringLiteral("ww");
    QTest::newRow("adviser side: name") << 4 << kPeer << QStringLiteral("Wang Wu");
    QTest::newRow("adviser side, no name: nickname") << 4 << kOther << QStringLiteral("only nick");
}

void tst_HistoryFacePanel::nameBySide()
{
    QFETCH(int, edition);
    QFETCH(qint64, uid);
    QFETCH(QString, name);
    // Set before the panel is built, so that the heading and the result rows are both named under
    // this edition.
    Vorncfg::getInstance()->setClientVersionType(edition);
    insertText(80, uid, kOwn, QStringLiteral("涨停 x"));
    seed();
    HistoryFacePanel panel;
    panel.setUserID(uid);
    QCOMPARE(panel.searchBox()->headLabel()->name(), name);
    panel.searchBox()->lineEdit()->setText(QStringLiteral("涨停"));
    // value(0) yields an empty record when nothing was found, so the comparison fails instead of
    // reading past the end.
    QCOMPARE(panel.textView()->recordModel()->textRecords().value(0).name, name);
    // The setting sits in a singleton and would otherwise carry over into the next row or case.
    Vorncfg::getInstance()->setClientVersionType(1);
}

void tst_HistoryFacePanel::closeButton()
{
    HistoryFacePanel panel;
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QSignalSpy closed(&panel, &HistoryFacePanel::signalClickPanel);
    panel.closeButton()->click();
    QCOMPARE(closed.count(), 1);
    QVERIFY(!panel.isVisible());
}

void tst_HistoryFacePanel::galleryDaysAcrossYear()
{
    // Ids 11 and 12 share 31 December, while id 13, five minutes past midnight, opens a new day
    // and year. Id 14 belongs to another contact, and id 15 names a file that is not served.
    insertImage(10, kPeer, kOwn, localTime(2025, 12, 30, 9), "pic0.png");
    insertImage(11, kOwn, kPeer, localTime(2025, 12, 31, 22), "pic1.png");
    insertImage(12, kPeer, kOwn, localTime(2025, 12, 31, 23), "pic2.png");
    insertImage(13, kOwn, kPeer, localTime(2026, 1, 1, 0, 5), "pic3.png");
    insertImage(14, kOther, kOwn, localTime(2026, 1, 1, 8), "pic3.png");
    insertImage(15, kPeer, kOwn, localTime(2026, 1, 1, 9), "missing.png");

    seed();
    HistoryFacePanel panel;
    panel.setUserID(kPeer);
    panel.setCurrentView(1);
    panel.refresh();
    // A row of the gallery is a day, so the peer's five pictures make three rows.
    QTRY_COMPARE_WITH_TIMEOUT(panel.imageView()->model()->rowCount(), 3, 10000);
    QCOMPARE(shownDays(panel), (QList<QList<qint64>>{{15, 13}, {12, 11}, {10}}));
    QVERIFY(!panel.hasMoreResults());
    QCOMPARE(panel.imageView()->lastLoadedId(), qint64(10));

    const QList<RecordImgData> newest = panel.imageView()->recordModel()->dayRows().first();
    QVERIFY(newest.at(0).localPath.isEmpty()); // the server had no such file
    QImage fetched(newest.at(1).localPath);
    QCOMPARE(QColor(fetched.pixel(3, 3)), QColor(Qt::yellow));

    // The failed picture's cell says so instead of staying blank.
    panel.resize(267, 500);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    HistoryChatRecordView *view = panel.imageView();
    const QRect row = view->visualRect(view->model()->index(0, 0));
    // A day's pictures stand four to a line, so a cell is a quarter of the row.
    const int w = row.width() / 4;
    // The pictures are read on the program's pool, then drawn.
    view->viewport()->grab();
    QTRY_COMPARE_WITH_TIMEOUT(view->recordDelegate()->picturesOnTheirWay(), 0, 10000);
    const QImage shot = view->viewport()->grab().toImage();
    // The cells are taken to start 23 pixels below the top of the row. Eight more lands inside a
    // cell but well above the words, which are looked for around its middle.
    const int y = row.top() + 23 + 8;
    QCOMPARE(QColor(shot.pixel(w / 2, y)), QColor(QStringLiteral("#e4e4e4")));
    QCOMPARE(QColor(shot.pixel(w + w / 2, y)), QColor(Qt::yellow));
    int ink = 0; // the words in the middle of the failed cell
    for (int dy = -5; dy <= 5; ++dy) {
        // Counts pixels darker than 0xc0 (192). The cell's grey, 0xe4 (228), is lighter and adds
        // nothing, and 4 pixels are left out at each side to keep clear of the edges.
        for (int x = 4; x < w - 4; ++x)
            ink += qGray(shot.pixel(x, row.top() + 23 + 65 / 2 + dy)) < 0xc0 ? 1 : 0;
    }
    QVERIFY2(ink > 3, QByteArray::number(ink));
}

void tst_HistoryFacePanel::galleryLaterPageJoinsDay()
{
    // 50 on the newest page; the 10 older ones share the oldest day shown.
    for (int i = 1; i <= 60; ++i)
        insertImage(i, kPeer, kOwn, localTime(2026, 3, i > 45 ? 10 : 2, 8) + uint(i),
                    QStringLiteral("pic%1.png").arg(i % 4));
    seed();
    HistoryFacePanel panel;
    panel.resize(267, 400);
    panel.setUserID(kPeer);
    panel.setCurrentView(1);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    panel.refresh();
    // The newest 50 of the 60 are ids 60 to 11, so the older day has 35 pictures so far, ids 45 to
    // 11.
    QTRY_COMPARE_WITH_TIMEOUT(panel.imageView()->lastLoadedId(), qint64(11), 10000);
    QList<QList<qint64>> days = shownDays(panel);
    QCOMPARE(days.size(), 2);
    QCOMPARE(days.at(1).size(), 35);
    QCOMPARE(days.at(1).first(), qint64(45)); // newest first within the day

    scrollToBottom(panel.imageView());
    QTRY_COMPARE_WITH_TIMEOUT(panel.imageView()->lastLoadedId(), qint64(1), 10000);
    days = shownDays(panel);
    QCOMPARE(days.size(), 2);
    // The ten late pictures join the existing older day, 35 + 10 = 45, without opening a third row
    // or touching the newer day.
    QCOMPARE(days.at(0).size(), 15);
    QCOMPARE(days.at(1).size(), 45);
    QList<qint64> expected;
    for (qint64 id = 45; id >= 1; --id)
        expected << id;
    QCOMPARE(days.at(1), expected);
    QVERIFY(!panel.hasMoreResults());
}

void tst_HistoryFacePanel::galleryRepeatedBottomReplacesDownload()
{
    // Earlier cases have downloaded too, so their requests are counted off first.
    const int start = downloadsSeen();
    for (int i = 1; i <= 150; ++i)
        insertImage(i, kPeer, kOwn, localTime(2026, 8, 1 + i / 10, 8) + uint(i), QStringLiteral("pic%1.png").arg(i % 4));
    seed();
    HistoryFacePanel panel;
    panel.setUserID(kPeer);
    panel.setCurrentView(1);
    panel.refresh();
    QTRY_COMPARE_WITH_TIMEOUT(panel.imageView()->lastLoadedId(), qint64(101), 10000);
    // All 50 requests of the first page have to be logged before the next baseline is taken, or
    // late ones would count towards the second page.
    QTRY_COMPARE_WITH_TIMEOUT(downloadsSeen() - start, 50, 10000);
    const int before = downloadsSeen();

    QSignalSpy resets(panel.imageView()->model(), &QAbstractItemModel::modelReset);
    // Twice at the bottom before the first page's pictures came back.
    emit panel.imageView()->signalScrollMaxValueTriggle();
    const unsigned int first = panel.downloadRequestId();
    emit panel.imageView()->signalScrollMaxValueTriggle();
    QVERIFY(panel.downloadRequestId() != first);

    QTRY_COMPARE_WITH_TIMEOUT(panel.imageView()->lastLoadedId(), qint64(51), 10000);
    // Both triggers ask for the same page, ids 100 to 51, so 2 x 50 requests reach the server
    // although one page is added.
    QTRY_COMPARE_WITH_TIMEOUT(downloadsSeen() - before, 100, 10000);
    // Gives an answer to the replaced download time to turn up, so that a second reset would be
    // noticed.
    QTest::qWait(300);
    QCOMPARE(resets.count(), 1);
    int total = 0;
    for (const QList<qint64> &day : shownDays(panel))
        total += day.size();
    // 50 + 50: the repeated page went in once.
    QCOMPARE(total, 100);
}

// The moc output is included below because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(tst_HistoryFacePanel)
#include "tst_historyfacepanel.moc"
