// The firm's notices from the quote peer reach the information centre once
// it has started: a notice shows its title and text in the notice box
// (newest on top, a bounded number kept) and opens its web page, an
// information-centre message marks the 资讯 page button until it is clicked.
#include "vorninfocenter.h"
#include "vornnoticebox.h"

#include "quotepeerprocess.h"
#include "redpointtoolbutton.h"
#include "threadcpu.h"
#include "clientsocket/rsasignature.h"
#include "datacontroller/datacontroller.h"
#include "push.pb.h"

#include <QApplication>
#include <QJsonArray>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

#include <functional>

namespace {
constexpr int kTimeoutMs = 15000;
constexpr int kNoticeCmd = 5555;
constexpr int kInfoCmd = 5556;
// The longest the GUI thread may be held by what a peer sends.
constexpr qint64 kMostPauseMs = 200;
// What the box shows of a long text.
constexpr int kShownChars = 300;

QtMessageHandler g_testHandler = nullptr;

void dropDebugLines(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type != QtDebugMsg && g_testHandler)
        g_testHandler(type, context, message);
}

// The texts of the rows shown, top down: each row's title, or its text.
QStringList shownTexts(const VornNoticeBox *box, const char *label = "noticeTitle")
{
    QList<QWidget *> rows;
    for (QWidget *row : box->findChildren<QWidget *>(QStringLiteral("noticeRow")))
        rows.append(row);
    std::sort(rows.begin(), rows.end(), [](const QWidget *a, const QWidget *b) { return a->y() < b->y(); });
    QStringList texts;
    for (const QWidget *row : qAsConst(rows)) {
        const auto *text = row->findChild<QLabel *>(QString::fromLatin1(label));
        texts << (text ? text->text() : QString());
    }
    return texts;
}

QString quoted(const QString &text)
{
    QString out = text;
    out.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}
} // namespace

class tst_NoticeBox : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void noticeShowsAndOpensItsPage_data();
    void noticeShowsAndOpensItsPage();
    void boxKeepsTheNewestOnTop();
    void aNewNoticeIsShownWhereverTheListWas();
    void arrowsMoveTheFocusFromRowToRow();
    void notSeenWhileInactiveTheNewestHasTheKeysAfter();
    void theKeysOutliveTheRowTheyWereOn_data();
    void theKeysOutliveTheRowTheyWereOn();
    void aDroppedRowHasGivenUpTheKeys();
    void aKeyMoveWaitsForTheRowsBeingMade_data();
    void aKeyMoveWaitsForTheRowsBeingMade();
    void aRowNotMadeIsNeverGivenTheKeys_data();
    void aRowNotMadeIsNeverGivenTheKeys();
    void longNoticesAreCutAndQuick_data();
    void longNoticesAreCutAndQuick();
    void infoMessageMarksTheInfoButton();
    void nothingIsHeardAfterUnInit();

private:
    void push(int cmd, const QString &message, const QString &text);

    QuotePeerProcess *m_peer = nullptr;
    QList<QPair<QString, int>> m_opened;
};

void tst_NoticeBox::initTestCase()
{
    m_peer = new QuotePeerProcess;
    QVERIFY2(m_peer->start(), qPrintable(m_peer->errorString()));
    RSASignature::setServerPublicKey(m_peer->publicKeyPem());
    // As at the program's start: the information centre before the link.
    VornInfoCenter::init();
    VornInfoCenter::setPageOpener([this](const QString &url, int type) { m_opened.append({url, type}); });
    DataController *dc = DataController::instance();
    dc->init(true);
    dc->setServer(QStringLiteral("127.0.0.1"), m_peer->port());
    QVERIFY(dc->logIn(10001, QStringLiteral("tok")));
    QTRY_VERIFY_WITH_TIMEOUT(dc->isNetIoReady(), kTimeoutMs);
}

void tst_NoticeBox::cleanupTestCase()
{
    VornInfoCenter::setPageOpener(nullptr);
    VornInfoCenter::unInit();
    DataController::instance()->logOut();
    delete m_peer;
    m_peer = nullptr;
}

void tst_NoticeBox::cleanup()
{
    m_opened.clear();
}

void tst_NoticeBox::push(int cmd, const QString &message, const QString &text)
{
    QVERIFY(m_peer->commandAndWait(QJsonObject{{"op", "send"},
                                               {"cmd", cmd},
                                               {"reply", QJsonObject{{"message", message}, {"text", text}}}},
                                   kTimeoutMs));
}

void tst_NoticeBox::noticeShowsAndOpensItsPage_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("alert");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("opened");
    QTest::newRow("with a page") << QStringLiteral("公告测试") << QStringLiteral("今日盘后有重要公告")
                                 << QStringLiteral("http://127.0.0.1:8080/notice?id=7")
                                 << QStringLiteral("http://127.0.0.1:8080/notice?id=7");
    QTest::newRow("secure page") << QStringLiteral("通知") << QStringLiteral("系统升级")
                                 << QStringLiteral(" https://example.invalid/a ") << QStringLiteral("https://example.invalid/a");
    QTest::newRow("no page") << QStringLiteral("提醒") << QStringLiteral("<b>不是标记</b>") << QString() << QString();
    QTest::newRow("not a web page") << QStringLiteral("坏地址") << QStringLiteral("不打开")
                                    << QStringLiteral("file:///etc/passwd") << QString();
    QTest::newRow("script") << QStringLiteral("脚本") << QStringLiteral("不打开") << QStringLiteral("javascript:alert(1)")
                            << QString();
}

void tst_NoticeBox::noticeShowsAndOpensItsPage()
{
    QFETCH(QString, title);
    QFETCH(QString, alert);
    QFETCH(QString, url);
    QFETCH(QString, opened);
    push(kNoticeCmd, QStringLiteral("QuoteProto.PushNotify"),
         QStringLiteral("title: %1 alert: %2 url: %3").arg(quoted(title), quoted(alert), quoted(url)));
    QTRY_VERIFY_WITH_TIMEOUT(VornInfoCenter::noticeBox() && VornInfoCenter::noticeBox()->titleAt(0) == title, kTimeoutMs);
    VornNoticeBox *box = VornInfoCenter::noticeBox();
    QTRY_COMPARE(shownTexts(box).value(0), title);
    QVERIFY(box->isVisible());
    QVERIFY(box->isWindow());
    QVERIFY(!box->isModal());
    QCOMPARE(box->windowTitle(), QStringLiteral("消息通知"));
    QCOMPARE(box->alertAt(0), alert);
    for (QLabel *label : box->findChildren<QLabel *>())
        QCOMPARE(label->textFormat(), Qt::PlainText);
    if (opened.isEmpty()) {
        QVERIFY(m_opened.isEmpty());
    } else {
        QCOMPARE(m_opened.size(), 1);
        QCOMPARE(m_opened.first().first, opened);
        QCOMPARE(m_opened.first().second, VornInfoCenter::kNoticePageType);
    }
}

void tst_NoticeBox::boxKeepsTheNewestOnTop()
{
    VornNoticeBox box;
    for (int i = 0; i < VornNoticeBox::kMaxNotices + 3; ++i)
        box.addNotice(QStringLiteral("标题%1").arg(i), QStringLiteral("内容%1").arg(i));
    QCOMPARE(box.count(), VornNoticeBox::kMaxNotices);
    const int newest = VornNoticeBox::kMaxNotices + 2;
    QCOMPARE(box.titleAt(0), QStringLiteral("标题%1").arg(newest));
    QCOMPARE(box.alertAt(0), QStringLiteral("内容%1").arg(newest));
    QCOMPARE(box.titleAt(box.count() - 1), QStringLiteral("标题3"));
    QVERIFY(box.titleAt(box.count()).isEmpty());

    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QTest::keyClick(&box, Qt::Key_Escape);
    QVERIFY(!box.isVisible());
}

// The box says the newest is on top: a notice that comes while the list is
// scrolled down brings the top, and so the notice, into view.
void tst_NoticeBox::aNewNoticeIsShownWhereverTheListWas()
{
    VornNoticeBox box;
    box.resize(380, 300);
    for (int i = 0; i < 12; ++i)
        box.addNotice(QStringLiteral("标题%1").arg(i), QStringLiteral("内容%1").arg(i));
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    auto *scroll = box.findChild<QScrollArea *>();
    QVERIFY(scroll);
    QScrollBar *bar = scroll->verticalScrollBar();
    QTRY_VERIFY(bar->maximum() > 0);
    bar->setValue(bar->maximum());
    QCOMPARE(box.scrollPosition(), bar->maximum());
    box.addNotice(QStringLiteral("最新"), QStringLiteral("刚到"));
    QCOMPARE(box.titleAt(0), QStringLiteral("最新"));
    QTRY_COMPARE(shownTexts(&box).value(0), QStringLiteral("最新"));
    QCoreApplication::processEvents();
    QCOMPARE(box.scrollPosition(), 0);
    // The newest row stands inside the visible part of the list.
    QWidget *newest = nullptr;
    for (QLabel *label : box.findChildren<QLabel *>(QStringLiteral("noticeTitle"))) {
        if (label->text() == QStringLiteral("最新"))
            newest = label->parentWidget();
    }
    QVERIFY(newest);
    const QRect shown(newest->mapTo(scroll->viewport(), QPoint(0, 0)), newest->size());
    QVERIFY2(scroll->viewport()->rect().contains(shown.topLeft()),
             qPrintable(QStringLiteral("%1,%2").arg(shown.x()).arg(shown.y())));
}

// Every row takes the focus; Down and Up move it row by row, as far as the
// list goes, scrolling the row into view; Tab walks them top down.
void tst_NoticeBox::arrowsMoveTheFocusFromRowToRow()
{
    VornNoticeBox box;
    box.resize(380, 300);
    box.addNotice(QStringLiteral("无网址"), QStringLiteral("只是文字"));
    for (int i = 0; i < 9; ++i)
        box.addNotice(QStringLiteral("标题%1").arg(i), QStringLiteral("内容%1").arg(i),
                      QStringLiteral("https://example.com/%1").arg(i));
    box.show();
    QApplication::setActiveWindow(&box);
    QVERIFY(QTest::qWaitForWindowActive(&box));
    // The window's first focus is the top row.
    QTRY_COMPARE(box.focusedRow(), 0);
    QWidget *focused = QApplication::focusWidget();
    QVERIFY(focused);
    QCOMPARE(focused->objectName(), QStringLiteral("noticeRow"));
    QTest::keyClick(focused, Qt::Key_Up);
    QCOMPARE(box.focusedRow(), 0);
    for (int row = 1; row < box.count(); ++row) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QCOMPARE(box.focusedRow(), row);
    }
    // The last row, without a page, has the focus too, and is in view.
    QCOMPARE(box.titleAt(box.focusedRow()), QStringLiteral("无网址"));
    auto *scroll = box.findChild<QScrollArea *>();
    QWidget *last = QApplication::focusWidget();
    const QRect shown(last->mapTo(scroll->viewport(), QPoint(0, 0)), last->size());
    QVERIFY(scroll->viewport()->rect().contains(shown));
    QTest::keyClick(last, Qt::Key_Down);
    QCOMPARE(box.focusedRow(), box.count() - 1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    QCOMPARE(box.focusedRow(), box.count() - 2);
    // Tab goes down the list as it is shown.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(box.focusedRow(), box.count() - 1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QCOMPARE(box.focusedRow(), box.count() - 2);
}

// Notices that come while the box is up but another window has the keys:
// when the box gets them, they go to the newest, on top.
void tst_NoticeBox::notSeenWhileInactiveTheNewestHasTheKeysAfter()
{
    VornNoticeBox box;
    box.resize(380, 300);
    box.addNotice(QStringLiteral("最早"), QStringLiteral("内容"));
    box.show();
    QWidget other;
    other.setWindowTitle(QStringLiteral("别的窗口"));
    other.show();
    QApplication::setActiveWindow(&other);
    QVERIFY(QTest::qWaitForWindowActive(&other));
    for (int i = 0; i < 3; ++i)
        box.addNotice(QStringLiteral("后来%1").arg(i), QStringLiteral("内容%1").arg(i));
    QApplication::setActiveWindow(&box);
    QVERIFY(QTest::qWaitForWindowActive(&box));
    QTRY_COMPARE(box.focusedRow(), 0);
    QCOMPARE(box.titleAt(0), QStringLiteral("后来2"));
}

namespace {
// The title of the row that holds the keys; empty when no row does.
QString focusedTitle()
{
    QWidget *focused = QApplication::focusWidget();
    if (!focused || focused->objectName() != QStringLiteral("noticeRow") || !focused->isVisible())
        return {};
    const auto *title = focused->findChild<QLabel *>(QStringLiteral("noticeTitle"));
    return title ? title->text() : QString();
}
} // namespace

void tst_NoticeBox::theKeysOutliveTheRowTheyWereOn_data()
{
    QTest::addColumn<int>("keysOn"); // the row that has the keys when the notices come
    QTest::addColumn<int>("arriving");
    QTest::addColumn<bool>("downAtOnce"); // Down pressed before the rows of the notices are made
    const int oldest = VornNoticeBox::kMaxNotices - 1;
    for (const int arriving : {1, 25, 2000}) {
        QTest::addRow("newest, %d coming", arriving) << 0 << arriving << false;
        QTest::addRow("oldest, %d coming", arriving) << oldest << arriving << false;
    }
    QTest::newRow("newest, 25 coming, Down at once") << 0 << 25 << true;
    QTest::newRow("oldest, 1 coming, Down at once") << oldest << 1 << true;
}

// A full box holds the keys on one of its rows when a burst of notices comes.
// The row with the keys may be one the burst drops: the keys then go to the
// newest row, on top, as they do when the row remains, and from there Down
// walks on; Down pressed while the burst's rows are still to be made moves
// from the newest too.
void tst_NoticeBox::theKeysOutliveTheRowTheyWereOn()
{
    QFETCH(int, keysOn);
    QFETCH(int, arriving);
    QFETCH(bool, downAtOnce);
    VornNoticeBox box;
    box.resize(380, 300);
    for (int i = 0; i < VornNoticeBox::kMaxNotices; ++i)
        box.addNotice(QStringLiteral("旧%1").arg(i), QStringLiteral("内容"));
    box.show();
    QApplication::setActiveWindow(&box);
    QVERIFY(QTest::qWaitForWindowActive(&box));
    QTRY_COMPARE(box.focusedRow(), 0);
    for (int row = 0; row < keysOn; ++row)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QCOMPARE(box.focusedRow(), keysOn);
    QCOMPARE(focusedTitle(), box.titleAt(keysOn));

    for (int i = 0; i < arriving; ++i)
        box.addNotice(QStringLiteral("新%1").arg(i), QStringLiteral("内容"));
    const QString newest = QStringLiteral("新%1").arg(arriving - 1);
    QCOMPARE(box.titleAt(0), newest);
    int expected = 0;
    if (downAtOnce) {
        QVERIFY(QApplication::focusWidget());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        expected = 1;
    }
    QTRY_COMPARE(focusedTitle(), box.titleAt(expected));
    QCOMPARE(box.focusedRow(), expected);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QCOMPARE(box.focusedRow(), expected + 1);
    QCOMPARE(focusedTitle(), box.titleAt(expected + 1));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    QCOMPARE(focusedTitle(), box.titleAt(expected));
}

namespace {
// Notes each notice row that is hidden, or goes, while the keys are on it
// or within it.
class KeysOnHiddenRow : public QObject
{
public:
    int seen = 0;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Hide && watched->objectName() == QStringLiteral("noticeRow"))
            note(static_cast<QWidget *>(watched));
        return false;
    }

    void note(const QWidget *row)
    {
        const QWidget *focused = QApplication::focusWidget();
        if (focused && (focused == row || row->isAncestorOf(focused)))
            ++seen;
    }
};

// A box shown and active, `notices` rows made, the keys on the newest.
bool showFull(VornNoticeBox &box, int notices)
{
    box.resize(380, 300);
    for (int i = 0; i < notices; ++i)
        box.addNotice(QStringLiteral("旧%1").arg(i), QStringLiteral("内容"));
    box.show();
    QApplication::setActiveWindow(&box);
    if (!QTest::qWaitForWindowActive(&box))
        return false;
    return QTest::qWaitFor([&] { return box.focusedRow() == 0 && focusedTitle() == box.titleAt(0); }, kTimeoutMs);
}
} // namespace

// The keys are on the oldest row when a notice drops it: they are taken off
// it before it is hidden, never handed on from it to a row by index, and
// the row never goes with them.
void tst_NoticeBox::aDroppedRowHasGivenUpTheKeys()
{
    VornNoticeBox box;
    QVERIFY(showFull(box, VornNoticeBox::kMaxNotices));
    for (int row = 0; row < VornNoticeBox::kMaxNotices - 1; ++row)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QCOMPARE(box.focusedRow(), VornNoticeBox::kMaxNotices - 1);
    QPointer<QWidget> oldest = QApplication::focusWidget();
    KeysOnHiddenRow watch;
    oldest->installEventFilter(&watch);
    connect(oldest, &QObject::destroyed, &watch, [&] { watch.note(oldest); });

    box.addNotice(QStringLiteral("新"), QStringLiteral("内容"));
    QTRY_VERIFY_WITH_TIMEOUT(!oldest, kTimeoutMs);
    QCOMPARE(watch.seen, 0);
    QCOMPARE(focusedTitle(), QStringLiteral("新"));
}

void tst_NoticeBox::aKeyMoveWaitsForTheRowsBeingMade_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Down") << int(Qt::Key_Down);
    QTest::newRow("Tab") << int(Qt::Key_Tab);
}

// A key that would move the keys, pressed while the rows are being made
// (as when a row is hidden with them), moves nothing and makes no row: the
// rows' making gives the keys out once they stand for the notices.
void tst_NoticeBox::aKeyMoveWaitsForTheRowsBeingMade()
{
    QFETCH(int, key);
    VornNoticeBox box;
    QVERIFY(showFull(box, 3));
    for (int i = 0; i < 2; ++i)
        box.addNotice(QStringLiteral("新%1").arg(i), QStringLiteral("内容"));
    QWidget *focused = QApplication::focusWidget();
    const int rows = box.findChildren<QWidget *>(QStringLiteral("noticeRow")).size();
    box.whileMakingRowsForTest([&] { QTest::keyClick(focused, Qt::Key(key)); });
    QCOMPARE(QApplication::focusWidget(), focused);
    QCOMPARE(box.findChildren<QWidget *>(QStringLiteral("noticeRow")).size(), rows);
    QTRY_COMPARE_WITH_TIMEOUT(focusedTitle(), QStringLiteral("新1"), kTimeoutMs);
}

void tst_NoticeBox::aRowNotMadeIsNeverGivenTheKeys_data()
{
    QTest::addColumn<bool>("showAgain"); // else Down is asked for
    QTest::newRow("Down") << false;
    QTest::newRow("shown again") << true;
}

// Notices listed whose rows are not made yet: neither a key move nor the
// box shown again gives the keys to a row that is not there, nor to one
// that stands for another notice; the newest has them once its row is made.
void tst_NoticeBox::aRowNotMadeIsNeverGivenTheKeys()
{
    QFETCH(bool, showAgain);
    VornNoticeBox box;
    QVERIFY(showFull(box, 2));
    for (int i = 0; i < 3; ++i)
        box.addNotice(QStringLiteral("新%1").arg(i), QStringLiteral("内容"));
    QWidget *before = QApplication::focusWidget();
    QWidget *after = nullptr;
    box.withRowsBehindForTest([&] {
        if (showAgain) {
            box.hide();
            box.show();
        } else {
            box.moveFocus(1);
        }
        after = QApplication::focusWidget();
    });
    QVERIFY(!after || after == before);
    QApplication::setActiveWindow(&box);
    QVERIFY(QTest::qWaitForWindowActive(&box));
    QTRY_COMPARE_WITH_TIMEOUT(focusedTitle(), QStringLiteral("新2"), kTimeoutMs);
    QCOMPARE(box.focusedRow(), 0);
}

void tst_NoticeBox::longNoticesAreCutAndQuick_data()
{
    QTest::addColumn<int>("notices");
    QTest::addColumn<int>("titleChars");
    QTest::addColumn<int>("alertChars");
    QTest::newRow("a title of 1 MB") << 1 << 1024 * 1024 << 64;
    QTest::newRow("a text of 1 MB") << 1 << 64 << 1024 * 1024;
    QTest::newRow("2000 notices of 10 KB") << 2000 << 2 * 1024 << 8 * 1024;
}

// Notices far longer than a box shows, pushed as a server would, all in one
// go: the GUI thread is held no longer than a moment, each text is cut with
// "…", the newest are kept, on top. Under the sanitizers, where every
// allocation records its stack, the bound is what as many short notices
// cost in the same run, three times, and the moment.
void tst_NoticeBox::longNoticesAreCutAndQuick()
{
    QFETCH(int, notices);
    QFETCH(int, titleChars);
    QFETCH(int, alertChars);
    const QString run = QString::fromLatin1(QTest::currentDataTag());
    // The number first: the notices differ in what is shown of them.
    const auto text = [](const QString &head, int chars, char fill) {
        return head + QString(qMax(0, chars - head.size()), QLatin1Char(fill));
    };
    const auto shown = [](const QString &text) {
        return text.size() <= kShownChars ? text : text.left(kShownChars - 1) + QChar(0x2026);
    };
    // Sends the notices in one command; the GUI thread's CPU time until the
    // box shows the last.
    const auto pushAll = [&](const std::function<QString(int)> &title, const std::function<QString(int)> &alert) {
        QJsonArray replies;
        for (int i = 0; i < notices; ++i) {
            QuoteProto::PushNotify notice;
            notice.set_title(title(i).toStdString());
            notice.set_alert(alert(i).toStdString());
            const QByteArray body = QByteArray::fromStdString(notice.SerializeAsString());
            replies.append(QJsonObject{{"hex", QString::fromLatin1(body.toHex())}});
        }
        const QString newest = shown(title(notices - 1));
        // Returns once the peer has taken the command: what is timed is only
        // what the program does with the notices as they come.
        m_peer->command(QJsonObject{{"op", "send"}, {"cmd", kNoticeCmd}, {"reply", replies}});
        return ThreadCpu::msOf([&] {
            QTRY_VERIFY_WITH_TIMEOUT(VornInfoCenter::noticeBox()
                                         && shownTexts(VornInfoCenter::noticeBox()).value(0) == newest,
                                     60000);
        });
    };
    const auto shortTitle = [&](int i) { return QStringLiteral("短通知%1 %2").arg(i).arg(run); };
    const auto shortAlert = [&](int i) { return QStringLiteral("内容%1").arg(i); };
    const auto title = [&](int i) { return text(QStringLiteral("长通知%1 %2 ").arg(i).arg(run), titleChars, 't'); };
    const auto alert = [&](int i) { return text(QStringLiteral("内容%1 ").arg(i), alertChars, 'a'); };
    // The program's line for each notice, kept out of the test's output
    // (thousands of them).
    g_testHandler = qInstallMessageHandler(dropDebugLines);
    const qint64 shortMs = pushAll(shortTitle, shortAlert);
    const qint64 cpuMs = pushAll(title, alert);
    qInstallMessageHandler(g_testHandler);
    if (QTest::currentTestFailed())
        return;
    qInfo("%d notices of %d + %d characters: %lld ms of GUI-thread CPU time (as many short ones: %lld ms)", notices,
          titleChars, alertChars, cpuMs, shortMs);
#if defined(__SANITIZE_ADDRESS__)
    QVERIFY2(cpuMs <= 3 * shortMs + kMostPauseMs, qPrintable(QStringLiteral("%1 ms, short %2 ms").arg(cpuMs).arg(shortMs)));
#else
    QVERIFY2(cpuMs <= kMostPauseMs, QByteArray::number(cpuMs));
#endif

    VornNoticeBox *box = VornInfoCenter::noticeBox();
    const int kept = qMin(notices, int(VornNoticeBox::kMaxNotices));
    QCOMPARE(shownTexts(box).size(), box->count());
    for (int row = 0; row < kept; ++row) {
        const int i = notices - 1 - row;
        QCOMPARE(box->titleAt(row), shown(title(i)));
        QCOMPARE(box->alertAt(row), shown(alert(i)));
        QCOMPARE(shownTexts(box).at(row), shown(title(i)));
        QCOMPARE(shownTexts(box, "noticeAlert").at(row), shown(alert(i)));
    }
    QVERIFY(box->titleAt(0).endsWith(QChar(0x2026)) || box->alertAt(0).endsWith(QChar(0x2026)));
}

void tst_NoticeBox::infoMessageMarksTheInfoButton()
{
    QWidget window;
    auto *info = new RedPointToolButton(&window);
    info->setObjectName(QStringLiteral("hszx"));
    auto *other = new RedPointToolButton(&window);
    other->setObjectName(QStringLiteral("home"));
    window.show();
    const int before = VornInfoCenter::unreadInfoCount();
    push(kInfoCmd, QStringLiteral("QuoteProto.CmsInfoMsg"), QStringLiteral("info_type: 2 info_msg: \"盘后资讯\""));
    QTRY_COMPARE_WITH_TIMEOUT(VornInfoCenter::unreadInfoCount(), before + 1, kTimeoutMs);
    QCOMPARE(info->redPointCount(), before + 1);
    push(kInfoCmd, QStringLiteral("QuoteProto.CmsInfoMsg"), QStringLiteral("info_type: 3 info_msg: \"又一条\""));
    QTRY_COMPARE_WITH_TIMEOUT(info->redPointCount(), before + 2, kTimeoutMs);
    QCOMPARE(other->redPointCount(), RedPointToolButton::kNoBadge);

    // Looking at 资讯 clears the mark.
    QTest::mouseClick(info, Qt::LeftButton);
    QCOMPARE(info->redPointCount(), 0);
    QCOMPARE(VornInfoCenter::unreadInfoCount(), 0);
}

void tst_NoticeBox::nothingIsHeardAfterUnInit()
{
    VornInfoCenter::unInit();
    QVERIFY(!VornInfoCenter::noticeBox());
    push(kNoticeCmd, QStringLiteral("QuoteProto.PushNotify"), QStringLiteral("title: \"迟到\" alert: \"无人听\" url: \"http://127.0.0.1/x\""));
    push(kInfoCmd, QStringLiteral("QuoteProto.CmsInfoMsg"), QStringLiteral("info_type: 1 info_msg: \"无人听\""));
    QTest::qWait(500);
    QVERIFY(!VornInfoCenter::noticeBox());
    QVERIFY(m_opened.isEmpty());
    QCOMPARE(VornInfoCenter::unreadInfoCount(), 0);
    VornInfoCenter::init();
}

QTEST_MAIN(tst_NoticeBox)
#include "tst_noticebox.moc"
