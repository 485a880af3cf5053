// The notice box as the user meets it across a session: the server sends its
// notices again at every log-in and reconnect, yet each is listed once; a
// row with a web address opens its page again; the box comes back once
// closed; the end of the session takes the notices and the 资讯 count away.
#include "vorninfocenter.h"
#include "vornnoticebox.h"

#include "quotepeerprocess.h"
#include "redpointtoolbutton.h"
#include "vornauthenopt.h"
#include "clientsocket/rsasignature.h"
#include "datacontroller/datacontroller.h"

#include <QLabel>
#include <QtTest>

namespace {
constexpr int kTimeoutMs = 15000;
constexpr int kNoticeCmd = 5555;
constexpr int kInfoCmd = 5556;

struct Notice
{
    QString title;
    QString alert;
    QString url;
    QString targetId;
};

// The row of the box whose title is `title`.
QWidget *rowTitled(const VornNoticeBox *box, const QString &title)
{
    for (QLabel *label : box->findChildren<QLabel *>(QStringLiteral("noticeTitle"))) {
        if (label->text() == title)
            return label->parentWidget();
    }
    return nullptr;
}

QString quoted(const QString &text)
{
    QString out = text;
    out.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}
} // namespace

Q_DECLARE_METATYPE(Notice)

class tst_NoticeRows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void aNoticeIsListedOnce_data();
    void aNoticeIsListedOnce();
    void aRowOpensItsPageAgain();
    void theBoxComesBackOnceClosed();
    void theEndOfTheSessionTakesTheNotices();

private:
    void push(int cmd, const QString &message, const QString &text);
    void pushNotice(const Notice &n);
    // Pushes a marker notice and waits for it and its row: everything pushed
    // before has been handled and shown by then.
    void settle();

    QuotePeerProcess *m_peer = nullptr;
    QStringList m_opened;
    int m_marker = 0;
};

void tst_NoticeRows::initTestCase()
{
    m_peer = new QuotePeerProcess;
    QVERIFY2(m_peer->start(), qPrintable(m_peer->errorString()));
    RSASignature::setServerPublicKey(m_peer->publicKeyPem());
    VornInfoCenter::init();
    VornInfoCenter::setPageOpener([this](const QString &url, int) { m_opened.append(url); });
    DataController *dc = DataController::instance();
    dc->init(true);
    dc->setServer(QStringLiteral("127.0.0.1"), m_peer->port());
    QVERIFY(dc->logIn(10001, QStringLiteral("tok")));
    QTRY_VERIFY_WITH_TIMEOUT(dc->isNetIoReady(), kTimeoutMs);
}

void tst_NoticeRows::cleanupTestCase()
{
    VornInfoCenter::setPageOpener(nullptr);
    VornInfoCenter::unInit();
    DataController::instance()->logOut();
    delete m_peer;
    m_peer = nullptr;
}

// Every case starts from a new session.
void tst_NoticeRows::init()
{
    VornAuthenOpt::instance()->notifyUserLeaving();
    QVERIFY(!VornInfoCenter::noticeBox());
    m_opened.clear();
}

void tst_NoticeRows::push(int cmd, const QString &message, const QString &text)
{
    QVERIFY(m_peer->commandAndWait(QJsonObject{{"op", "send"},
                                               {"cmd", cmd},
                                               {"reply", QJsonObject{{"message", message}, {"text", text}}}},
                                   kTimeoutMs));
}

void tst_NoticeRows::pushNotice(const Notice &n)
{
    QString text = QStringLiteral("title: %1 alert: %2 url: %3").arg(quoted(n.title), quoted(n.alert), quoted(n.url));
    if (!n.targetId.isEmpty())
        text += QStringLiteral(" target_type: \"notice\" target_id: %1").arg(quoted(n.targetId));
    push(kNoticeCmd, QStringLiteral("QuoteProto.PushNotify"), text);
}

void tst_NoticeRows::settle()
{
    const QString title = QStringLiteral("标记%1").arg(++m_marker);
    pushNotice({title, QStringLiteral("-"), QString(), QString()});
    QTRY_VERIFY_WITH_TIMEOUT(VornInfoCenter::noticeBox() && VornInfoCenter::noticeBox()->titleAt(0) == title, kTimeoutMs);
    // Its row too, and with it those of the notices before.
    QTRY_VERIFY(rowTitled(VornInfoCenter::noticeBox(), title));
}

void tst_NoticeRows::aNoticeIsListedOnce_data()
{
    const QString page = QStringLiteral("http://127.0.0.1:8080/notice.html");
    QTest::addColumn<QList<Notice>>("pushed");
    QTest::addColumn<QStringList>("listed"); // titles, newest first
    QTest::newRow("the same three times")
        << QList<Notice>{{"示例通知", "点开看", page, {}}, {"示例通知", "点开看", page, {}}, {"示例通知", "点开看", page, {}}}
        << QStringList{"示例通知"};
    QTest::newRow("the same id, other words")
        << QList<Notice>{{"停牌公告", "今日停牌", {}, "77"}, {"停牌公告（更正）", "明日停牌", {}, "77"}}
        << QStringList{"停牌公告"};
    QTest::newRow("another address")
        << QList<Notice>{{"通知", "看网页", page, {}}, {"通知", "看网页", page + "?p=2", {}}}
        << QStringList{"通知", "通知"};
    QTest::newRow("another text") << QList<Notice>{{"通知", "一", {}, {}}, {"通知", "二", {}, {}}}
                                  << QStringList{"通知", "通知"};
    QTest::newRow("other ids, same words")
        << QList<Notice>{{"通知", "同文", {}, "1"}, {"通知", "同文", {}, "2"}} << QStringList{"通知", "通知"};
}

void tst_NoticeRows::aNoticeIsListedOnce()
{
    QFETCH(QList<Notice>, pushed);
    QFETCH(QStringList, listed);
    for (const Notice &n : pushed)
        pushNotice(n);
    settle();
    VornNoticeBox *box = VornInfoCenter::noticeBox();
    QStringList titles;
    for (int row = 1; row < box->count(); ++row)
        titles << box->titleAt(row);
    QCOMPARE(titles, listed);
    // A notice listed already opens its page no second time.
    const int pages = int(std::count_if(pushed.cbegin(), pushed.cend(), [](const Notice &n) { return !n.url.isEmpty(); }));
    QCOMPARE(m_opened.size(), pages == 0 ? 0 : listed.size());
}

void tst_NoticeRows::aRowOpensItsPageAgain()
{
    const QString page = QStringLiteral("http://127.0.0.1:8080/notice.html?id=7");
    pushNotice({QStringLiteral("有网页"), QStringLiteral("点开看"), page, {}});
    pushNotice({QStringLiteral("不是网页"), QStringLiteral("不开"), QStringLiteral("file:///etc/passwd"), {}});
    settle();
    QCOMPARE(m_opened, QStringList{page});
    VornNoticeBox *box = VornInfoCenter::noticeBox();
    QVERIFY(QTest::qWaitForWindowExposed(box));
    QCOMPARE(box->titleAt(2), QStringLiteral("有网页"));
    QCOMPARE(box->urlAt(2), page);
    QVERIFY(box->urlAt(1).isEmpty());

    // The row with the page shows where it goes, without the query.
    QWidget *withPage = rowTitled(box, QStringLiteral("有网页"));
    QVERIFY(withPage);
    QVERIFY(withPage->findChild<QLabel *>(QStringLiteral("noticeAddress")));
    QCOMPARE(withPage->findChild<QLabel *>(QStringLiteral("noticeAddress"))->text(),
             QStringLiteral("http://127.0.0.1:8080/notice.html"));
    // A click anywhere on it, on its texts too, opens the page again; so
    // does Return once it has the focus.
    QTest::mouseClick(withPage->findChild<QLabel *>(QStringLiteral("noticeAlert")), Qt::LeftButton);
    QCOMPARE(m_opened, (QStringList{page, page}));
    withPage->setFocus();
    QTest::keyClick(withPage, Qt::Key_Return);
    QCOMPARE(m_opened.size(), 3);
    // The rows without a page open nothing.
    QWidget *without = rowTitled(box, QStringLiteral("不是网页"));
    QVERIFY(without);
    QVERIFY(!without->findChild<QLabel *>(QStringLiteral("noticeAddress")));
    QTest::mouseClick(without, Qt::LeftButton);
    QVERIFY(!box->openRow(1));
    QCOMPARE(m_opened.size(), 3);
}

void tst_NoticeRows::theBoxComesBackOnceClosed()
{
    QVERIFY(!VornInfoCenter::showNoticeBox());
    settle();
    VornNoticeBox *box = VornInfoCenter::noticeBox();
    QVERIFY(QTest::qWaitForWindowExposed(box));
    QTest::keyClick(box, Qt::Key_Escape);
    QVERIFY(!box->isVisible());
    // The server sends it again (a reconnect): the box stays closed. The
    // information message after it arrives on the same link, so it has been
    // handled once that is counted.
    pushNotice({QStringLiteral("标记%1").arg(m_marker), QStringLiteral("-"), QString(), QString()});
    const int before = VornInfoCenter::unreadInfoCount();
    push(kInfoCmd, QStringLiteral("QuoteProto.CmsInfoMsg"), QStringLiteral("info_type: 2 info_msg: \"之后\""));
    QTRY_COMPARE_WITH_TIMEOUT(VornInfoCenter::unreadInfoCount(), before + 1, kTimeoutMs);
    QVERIFY(!box->isVisible());
    QCOMPARE(box->count(), 1);
    // The user brings it back.
    QVERIFY(VornInfoCenter::showNoticeBox());
    QVERIFY(box->isVisible());
    QCOMPARE(box->count(), 1);
}

void tst_NoticeRows::theEndOfTheSessionTakesTheNotices()
{
    QWidget window;
    auto *info = new RedPointToolButton(&window);
    info->setObjectName(QStringLiteral("hszx"));
    window.show();
    push(kInfoCmd, QStringLiteral("QuoteProto.CmsInfoMsg"), QStringLiteral("info_type: 2 info_msg: \"盘后资讯\""));
    settle();
    QTRY_COMPARE_WITH_TIMEOUT(VornInfoCenter::unreadInfoCount(), 1, kTimeoutMs);
    QCOMPARE(info->redPointCount(), 1);

    VornAuthenOpt::instance()->notifyUserLeaving();
    QVERIFY(!VornInfoCenter::noticeBox());
    QVERIFY(!VornInfoCenter::showNoticeBox());
    QCOMPARE(VornInfoCenter::unreadInfoCount(), 0);
    QCOMPARE(info->redPointCount(), 0);
    // The next session lists its notices afresh, the same ones too.
    pushNotice({QStringLiteral("标记%1").arg(m_marker), QStringLiteral("-"), QString(), QString()});
    QTRY_VERIFY_WITH_TIMEOUT(VornInfoCenter::noticeBox() && VornInfoCenter::noticeBox()->count() == 1, kTimeoutMs);
}

QTEST_MAIN(tst_NoticeRows)
#include "tst_noticerows.moc"
