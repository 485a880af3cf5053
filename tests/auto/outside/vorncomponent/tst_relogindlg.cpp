// The box for an account logged in elsewhere, against the quote peer: the
// server's kick-out notice ends the session for good (the link closes and no
// log-in with the old token follows) and shows the box with the server's
// text; its buttons log in again through the log-in dialog on the bus or end
// the program by closing the main window.
#include "componentdialogs.h"
#include "outsidecalllog.h"
#include "basewidget.h"
#include "logindialog.h"
#include "peerlogin.h"
#include "programfolder.h"
#include "quotepeerprocess.h"
#include "vornauthenopt.h"
#include "vorncfg.h"
#include "clientsocket/clientsocket.h"
#include "datacontroller/datacontroller.h"

#include <QLabel>
#include <QPushButton>
#include <QtTest>

namespace {
// Upper limit for a single wait; the waits that use it end as soon as their condition holds.
constexpr int kTimeoutMs = 15000;
constexpr int kLoginCmd = 1001;
constexpr int kKickCmd = 1003;
// Must match the box's own fallback text character for character, since the row without a server
// text compares against it.
const char kFixedText[] = "您的账号已在别处登录，确认是否是本人行为!";

// The main window stand-in: it records that it was asked to close.
class OwnerWindow : public BaseWidget
{
public:
    OwnerWindow()
        : BaseWidget(nullptr, QStringLiteral("root_frame"))
    {
        setWindowTitle(QStringLiteral("owner"));
        resize(400, 300);
    }
    // Counts close events, so a test can tell one close from none or from several.
    int closes = 0;

protected:
    void closeEvent(QCloseEvent *event) override
    {
        // Counted before the base class handles the event, so the request is recorded whatever the
        // base class does with it.
        ++closes;
        BaseWidget::closeEvent(event);
    }
};
} // namespace

class tst_ReloginDlg : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void kickEndsTheSessionAndShowsTheText_data();
    void kickEndsTheSessionAndShowsTheText();
    void answer_data();
    void answer();
    void onlyTheLivingBoxListens();

private:
    // Logs the account in on the peer; the token it used, or empty.
    QString logIn();
    void kick(const QString &text);

    // Owned by the test object: one peer serves all the tests, so its record of frames has to be
    // compared against a count taken within each test.
    QuotePeerProcess *m_peer = nullptr;
    QTemporaryDir m_appDir;
};

// The order matters: the peer must be running before its port can be passed on, and the
// application directory must be set before loadCfg() reads from it.
void tst_ReloginDlg::initTestCase()
{
    m_peer = new QuotePeerProcess;
    QVERIFY(m_appDir.isValid());
    // The log-in reads the quote server's address from server.json.
    const QString linked = startPeerForAppDir(*m_peer, m_appDir.path());
    // An empty string means success; otherwise the string is the reason and is printed with the
    // failure.
    QVERIFY2(linked.isEmpty(), qPrintable(linked));
    Vorncfg::getInstance()->setApplicationDirForTest(m_appDir.path());
    Vorncfg::getInstance()->loadCfg();
    DataController::instance()->init(true);
    DataController::instance()->setServer(QStringLiteral("127.0.0.1"), m_peer->port());
}

void tst_ReloginDlg::cleanupTestCase()
{
    DataController::instance()->logOut();
    delete m_peer;
    m_peer = nullptr;
}

void tst_ReloginDlg::init()
{
    // The authentication object is a singleton, so a user or log-in state left by one test would
    // otherwise reach the next.
    VornAuthenOpt::instance()->resetForTest();
}

void tst_ReloginDlg::cleanup()
{
    // The hook set in answer() captures a local list by reference, so it must not outlive that
    // test.
    BaseDialog::setExecHook(nullptr);
    DataController::instance()->logOut();
    // logIn() takes a ready link as its sign of success. Without this wait, the next test could
    // mistake the old link for its own.
    QTRY_VERIFY_WITH_TIMEOUT(!DataController::instance()->isNetIoReady(), kTimeoutMs);
}

// Returns an empty string both when the request is refused at once and when the link isn't ready
// in time, so callers need only check for empty.
QString tst_ReloginDlg::logIn()
{
    // A fresh token per call lets answer() tell the old session's token from the new one. Id128
    // gives 32 hex digits without braces or dashes.
    const QString token = QUuid::createUuid().toString(QUuid::Id128);
    if (!DataController::instance()->logIn(LogInDialog::kAccountUserId, token))
        return QString();
    if (!QTest::qWaitFor([] { return DataController::instance()->isNetIoReady(); }, kTimeoutMs))
        return QString();
    return token;
}

void tst_ReloginDlg::kick(const QString &text)
{
    QString message = QStringLiteral("uid: 10001 device_type: 1");
    // A null text leaves the kick_desc field out of the message altogether, while an empty but
    // non-null one would send the field with nothing in it.
    if (!text.isNull())
        message += QStringLiteral(" kick_desc: \"%1\"").arg(text);
    QVERIFY(m_peer->commandAndWait(
        QJsonObject{{"op", "send"},
                    {"cmd", kKickCmd},
                    {"reply", QJsonObject{{"message", "QuoteProto.UserLoginKickInfo"}, {"text", message}}}},
        kTimeoutMs));
}

void tst_ReloginDlg::kickEndsTheSessionAndShowsTheText_data()
{
    QTest::addColumn<QString>("sent");
    QTest::addColumn<QString>("shown");
    QTest::newRow("server's text") << QStringLiteral("您的账号已在另一台电脑登录") << QStringLiteral("您的账号已在另一台电脑登录");
    // QString() is null, so kick() sends no description and the box has to fall back on its fixed
    // text.
    QTest::newRow("empty text") << QString() << QString::fromUtf8(kFixedText);
    QTest::newRow("markup stays text") << QStringLiteral("<b>别处</b>") << QStringLiteral("<b>别处</b>");
    const QString phrase = QStringLiteral("您的账号已在另一台电脑登录。");
    // The phrase has 14 characters, so 30 repeats make 420. The box is expected to keep the first
    // 299 and add an ellipsis, 300 in all.
    QTest::newRow("a long text, cut") << phrase.repeated(30) << phrase.repeated(30).left(299) + QChar(0x2026);
}

void tst_ReloginDlg::kickEndsTheSessionAndShowsTheText()
{
    QFETCH(QString, sent);
    QFETCH(QString, shown);
    OwnerWindow owner;
    owner.show();
    VornReloginDlg box(&owner);
    QVERIFY(!box.isVisible());
    const QString token = logIn();
    QVERIFY(!token.isEmpty());
    // Taken after the log-in, so any further log-in frame, such as one from a reconnect, raises
    // the count above this value.
    const int logins = m_peer->frames(-1, kLoginCmd).size();
    // The last log-in frame belongs to the session just opened; its connection number later picks
    // out the right "closed" event.
    const int conn = m_peer->frames(-1, kLoginCmd).last().value(QStringLiteral("conn")).toInt();
    VornAuthenOpt *authen = VornAuthenOpt::instance();
    // logIn() goes straight to the DataController, so the user and the state are set by hand here.
    // The checks below then have something to see cleared.
    authen->setLogUserInfo(VornAuthen::UserInfo{LogInDialog::kAccountUserId, token});
    authen->setLoginState(VornAuthenOpt::Account);
    // Created after the two setters, so the single signal expected below can only come from the
    // kick.
    QSignalSpy changes(authen, &VornAuthenOpt::cmdDataResponse);

    kick(sent);
    QTRY_VERIFY_WITH_TIMEOUT(box.isVisible(), kTimeoutMs);
    QCOMPARE(box.windowTitle(), QStringLiteral("重新登录"));
    QCOMPARE(box.text(), shown);
    // Nobody is logged in from then on, and the holders of the user's data
    // were told before the box showed.
    QCOMPARE(authen->m_loginState, int(VornAuthenOpt::NotLoggedIn));
    QVERIFY(authen->logUserInfo().token.isEmpty());
    QCOMPARE(changes.count(), 1);
    QCOMPARE(changes.first().first().toInt(), VornAuthenOpt::kUserDataChanged);
    auto *label = box.findChild<QLabel *>(QStringLiteral("reloginText"));
    QVERIFY(label);
    // text() returns the same string whether or not a label renders markup, so the format is
    // checked too: it is what keeps the <b> row from showing as bold.
    QCOMPARE(label->textFormat(), Qt::PlainText);
    QCOMPARE(box.findChild<QPushButton *>(QStringLiteral("reloginAgain"))->text(), QStringLiteral("重新登录"));
    QCOMPARE(box.findChild<QPushButton *>(QStringLiteral("reloginExit"))->text(), QStringLiteral("退出"));

    // The client closed the link, and no log-in follows, though the
    // reconnect would have run twice by now.
    QVERIFY(m_peer->waitFor(
        [conn](const QJsonObject &e) {
            return e.value(QStringLiteral("event")).toString() == QLatin1String("closed")
                && e.value(QStringLiteral("conn")).toInt() == conn;
        },
        kTimeoutMs));
    QVERIFY(!DataController::instance()->isNetIoReady());
    // The absence of a log-in can't be polled for, so the test waits out two reconnect intervals
    // plus half a second before counting again.
    QTest::qWait(2 * ClientSocket::kReconnectIntervalMs + 500);
    QCOMPARE(m_peer->frames(-1, kLoginCmd).size(), logins);
    QCOMPARE(owner.closes, 0);
}

void tst_ReloginDlg::answer_data()
{
    // Holds either a key name or the object name of a button; answer() handles the two keys first
    // and looks up anything else as a button.
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("loggedInAgain");
    QTest::addColumn<bool>("ownerClosed");
    QTest::newRow("重新登录") << "reloginAgain" << true << false;
    QTest::newRow("Return") << "Return" << true << false;
    QTest::newRow("退出") << "reloginExit" << false << true;
    // Escape only dismisses the box: neither a new log-in nor a closed main window is expected.
    QTest::newRow("Escape") << "Escape" << false << false;
}

void tst_ReloginDlg::answer()
{
    QFETCH(QString, how);
    QFETCH(bool, loggedInAgain);
    QFETCH(bool, ownerClosed);
    OwnerWindow owner;
    owner.show();
    VornReloginDlg box(&owner);
    LogInDialog login(nullptr, QStringLiteral("login_dialog"));
    login.setOwner(&owner);
    QStringList answered;
    // Takes the place of running a dialog modally: it notes the dialog's class and reports it as
    // accepted, so no user input is needed.
    BaseDialog::setExecHook([&answered](BaseDialog *dialog) {
        answered << QString::fromLatin1(dialog->metaObject()->className());
        return int(QDialog::Accepted);
    });
    const QString oldToken = logIn();
    QVERIFY(!oldToken.isEmpty());
    const int logins = m_peer->frames(-1, kLoginCmd).size();
    kick(QString());
    QTRY_VERIFY_WITH_TIMEOUT(box.isVisible(), kTimeoutMs);
    // The old link must be down before the answer, or the readiness check at the end could pass on
    // the old session.
    QTRY_VERIFY_WITH_TIMEOUT(!DataController::instance()->isNetIoReady(), kTimeoutMs);
    // The key and mouse events below are meant for a window that is really on screen and active.
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    box.activateWindow();

    if (how == QLatin1String("Return"))
        QTest::keyClick(&box, Qt::Key_Return);
    else if (how == QLatin1String("Escape"))
        QTest::keyClick(&box, Qt::Key_Escape);
    else
        QTest::mouseClick(box.findChild<QPushButton *>(how), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!box.isVisible(), 60000);
    QCOMPARE(owner.closes, ownerClosed ? 1 : 0);
    // The log-in dialog must have run exactly once, or no dialog at all when the answer was to
    // exit or dismiss.
    QCOMPARE(answered, loggedInAgain ? QStringList{QStringLiteral("LogInDialog")} : QStringList{});
    if (!loggedInAgain) {
        QTest::qWait(ClientSocket::kReconnectIntervalMs + 500);
        QCOMPARE(m_peer->frames(-1, kLoginCmd).size(), logins);
        return;
    }
    // A new session with a token of its own.
    QTRY_VERIFY_WITH_TIMEOUT(m_peer->frames(-1, kLoginCmd).size() > logins, kTimeoutMs);
    const QString text = m_peer->frames(-1, kLoginCmd).last().value(QStringLiteral("text")).toString();
    const QString newToken = VornAuthenOpt::instance()->logUserInfo().token;
    QVERIFY(!newToken.isEmpty());
    // The frame sent to the server must carry the token now stored for the user, which ties the
    // stored session to the one on the wire.
    QVERIFY2(text.contains(newToken), qPrintable(text));
    QVERIFY2(!text.contains(oldToken), qPrintable(text));
    QTRY_VERIFY_WITH_TIMEOUT(DataController::instance()->isNetIoReady(), kTimeoutMs);
}

// A box that is gone hears nothing, and the program's one box keeps
// hearing after another came and went.
void tst_ReloginDlg::onlyTheLivingBoxListens()
{
    OwnerWindow owner;
    auto *first = new VornReloginDlg(&owner);
    // Deleted before the log-in and the kick, so the notice arrives when no box exists.
    delete first;
    QVERIFY(!logIn().isEmpty());
    // Cleared just before the kick, so an entry found afterwards can only stem from this notice.
    OutsideCallLog::clear();
    kick(QStringLiteral("一"));
    // Nothing visible marks the notice as handled without a box, so a fixed wait gives a stray
    // listener time to show up in the log.
    QTest::qWait(500);
    QVERIFY2(!OutsideCallLog::entries().contains(QStringLiteral("VornReloginDlg::kicked")),
             qPrintable(OutsideCallLog::entries().join(QLatin1String(", "))));
    // The session is ended and the link awaited down, so that the next logIn() really waits for a
    // new one.
    DataController::instance()->logOut();
    QTRY_VERIFY_WITH_TIMEOUT(!DataController::instance()->isNetIoReady(), kTimeoutMs);

    VornReloginDlg box(&owner);
    QVERIFY(!logIn().isEmpty());
    // The text differs from the first notice's, so the comparison below proves that the box shows
    // this one.
    kick(QStringLiteral("二"));
    QTRY_VERIFY_WITH_TIMEOUT(box.isVisible(), kTimeoutMs);
    QCOMPARE(box.text(), QStringLiteral("二"));
}

QTEST_MAIN(tst_ReloginDlg)
#include "tst_relogindlg.moc"
