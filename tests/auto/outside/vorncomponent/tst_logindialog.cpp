/*
 * Runs the log-in dialog against a local quote server peer and follows each log-in from the answer
 * given in the dialog to the frame the server receives. An answer comes from an environment
 * variable, an exec hook or real clicks and keys. exec() returns before the server has replied, so
 * the tests look at the state twice: still not logged in, then changed once the reply is in. The
 * user, configuration, chat history and link live in process-wide objects, which init() and
 * cleanup() bring back only in part, so tests that need a clean folder or configuration see to it
 * themselves.
 */
#include "logindialog.h"

#include "basewidget.h"

#include "loginopt.h"
#include "loginwatch.h"
#include "outsidecalllog.h"
#include "peerlogin.h"
#include "programfolder.h"
#include "quotepeerprocess.h"
#include "vornauthenopt.h"
#include "vorncfg.h"
#include "vornuserdatamgr.h"
#include "datacontroller/datacontroller.h"
#include "immsgmanager/immsghistory.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSqlDatabase>
#include <QtTest>

namespace {
// The longest wait for one step against the peer. Where the answer limit has to pass first, it
// comes on top.
constexpr int kTimeoutMs = 15000;
constexpr int kLoginCmd = 1001;

// Indicator definitions in the file format: one per (id, screen name).
QByteArray indicators(const QList<QPair<int, QString>> &items)
{
    QJsonArray indi;
    for (const auto &item : items) {
        // The pair (1, 成交量) becomes id 1, name IND1 and that screen name. The definitions sit in
        // an array under the key "Indi", which screenNames() reads back.
        indi.append(QJsonObject{{"id", item.first},
                                {"name", QStringLiteral("IND%1").arg(item.first)},
                                {"screenname", item.second}});
    }
    return QJsonDocument(QJsonObject{{"Indi", indi}}).toJson();
}

// Creates the folders on the way and replaces an existing file. It returns false when the file
// cannot be opened, which covers a folder that could not be made, or when fewer bytes were taken
// than given.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The screen names a settings file holds, in file order.
QStringList screenNames(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList names;
    // Content that is not valid JSON gives an empty list, just as a missing file does. A
    // comparison with expected names fails in either case.
    for (const QJsonValue &item : QJsonDocument::fromJson(file.readAll()).object().value("Indi").toArray())
        names << item.toObject().value("screenname").toString();
    return names;
}

// The counterpart of screenNames() for what the program holds in memory, so a test can tell
// settings that are loaded from settings that are saved.
QStringList loadedScreenNames()
{
    QStringList names;
    for (const IndiItemInfo &item : Vorncfg::getInstance()->getIndiList())
        names << QString::fromStdString(item.screenname);
    return names;
}

// The tables of a database file as the sqlite3 command lists them, but for
// the search index's own.
QString sqliteTables(const QString &file)
{
    QProcess sqlite;
    // The inner query sorts the names before they are joined with spaces, so the result can be
    // compared as one string.
    sqlite.start(QStringLiteral("sqlite3"),
                 {file, QStringLiteral("SELECT group_concat(name, ' ') FROM "
                                       "(SELECT name FROM sqlite_master WHERE type = 'table' "
                                       "AND name NOT LIKE 'sqlite_%' AND name NOT LIKE 'history_search%' "
                                       "ORDER BY name)")});
    // A failure comes back as text in place of the table names. The caller's comparison then fails
    // and prints the reason.
    if (!sqlite.waitForFinished(kTimeoutMs) || sqlite.exitCode() != 0)
        return QStringLiteral("sqlite3 failed: ") + QString::fromUtf8(sqlite.readAllStandardError());
    return QString::fromUtf8(sqlite.readAllStandardOutput()).trimmed();
}

bool chatHistoryOpen()
{
    // contains() comes first because there may be no connection at all. The false keeps database()
    // from opening the connection merely because it was asked about.
    return QSqlDatabase::contains() && QSqlDatabase::database(QLatin1String(QSqlDatabase::defaultConnection), false).isOpen();
}

// Answers the login dialog as a user typing an account and pressing 登录.
void typeAccount(const QString &account)
{
    // The hook runs in place of the dialog's own loop and outlives this call, so it holds its own
    // copy of the account. It stays set for later exec() calls until it is replaced or cleanup()
    // removes it.
    BaseDialog::setExecHook([account](BaseDialog *dialog) {
        dialog->findChild<QLineEdit *>()->setText(account);
        dialog->findChild<QPushButton *>(QStringLiteral("accountLogin"))->click();
        // The click has already accepted or rejected the dialog, so the result handed back is the
        // dialog's own.
        return dialog->result();
    });
}
} // namespace

class tst_LogInDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void answerLogsInThroughTheDataServer_data();
    void answerLogsInThroughTheDataServer();
    void busAsksForPasswordChangeSynchronously();
    void returnLogsInAfterCancelWasClicked();
    void secondRequestWaitsForTheOneAnswer_data();
    void secondRequestWaitsForTheOneAnswer();
    void guestAfterAccountMayNotChat();
    void logInMakesTheUserCurrent_data();
    void logInMakesTheUserCurrent();
    void switchingUsersKeepsEachUsersOwn();
    void logInHandsOnTheManualAddress_data();
    void logInHandsOnTheManualAddress();
    void logInStatesFollowTheServersAnswer_data();
    void logInStatesFollowTheServersAnswer();

private:
    QString userDir(const QString &user) const;

    QuotePeerProcess *m_peer = nullptr;
    QTemporaryDir m_appDir;
    QTemporaryDir m_baseDir;
    // Warnings from the chat history, gathered by the handler set in initTestCase(). The list is
    // not emptied between tests, so a warning from an earlier one also fails the check in
    // logInMakesTheUserCurrent().
    QStringList m_warnings;
};

void tst_LogInDialog::initTestCase()
{
    m_peer = new QuotePeerProcess;
    QVERIFY(m_appDir.isValid());
    // The log-in reads the quote server's address from server.json.
    const QString linked = startPeerForAppDir(*m_peer, m_appDir.path());
    QVERIFY2(linked.isEmpty(), qPrintable(linked));
    // Two shipped indicator definitions; the users' folders lie below a
    // folder of the test's own.
    QVERIFY(writeFile(m_appDir.filePath(QStringLiteral("cfg/indiinfo.json")),
                      indicators({{0, QStringLiteral("均线")}, {1, QStringLiteral("成交量")}})));
    QVERIFY(m_baseDir.isValid());
    // Set before the configuration is loaded and before any log-in, so that no user folder is made
    // outside the test's own.
    VornUserDataMgr::getInstance()->setBaseDir(m_baseDir.path());
    IMMsgHistory::setWarningHandler([this](const QString &title, const QString &text) {
        m_warnings << title + QLatin1Char('|') + text;
    });
    Vorncfg::getInstance()->setApplicationDirForTest(m_appDir.path());
    Vorncfg::getInstance()->loadCfg();
    // Confirms that the loaded configuration names the peer's port. Otherwise the log-ins below
    // would go to some other address and fail with misleading timeouts.
    QCOMPARE(Vorncfg::getInstance()->serverInfo().dataServerPort, int(m_peer->port()));
    DataController::instance()->init(true);
}

void tst_LogInDialog::cleanupTestCase()
{
    // The client lets go of the link before the peer is deleted.
    DataController::instance()->logOut();
    delete m_peer;
    m_peer = nullptr;
}

void tst_LogInDialog::init()
{
    // A log-in left pending by the previous test is dropped first, so its answer or its limit
    // cannot reach this one.
    LogInWatch::instance()->forget();
    VornAuthenOpt::instance()->resetForTest();
    OutsideCallLog::clear();
}

void tst_LogInDialog::cleanup()
{
    // The freeze is lifted first, because the command after it waits for the peer's reply.
    m_peer->freeze(false);
    m_peer->commandAndWait(QJsonObject{{"op", "set"}, {"login_code", 0}, {"login_msg", ""}}, kTimeoutMs);
    qunsetenv("TARVO_LOGIN_ANSWER");
    // The hook and the variable both answer dialogs unseen, so either one left over would answer
    // the next test's dialog too.
    BaseDialog::setExecHook(nullptr);
    DataController::instance()->logOut();
}

void tst_LogInDialog::answerLogsInThroughTheDataServer_data()
{
    QTest::addColumn<QByteArray>("envAnswer");
    QTest::addColumn<int>("hookAnswer"); // -1: no hook
    QTest::addColumn<int>("result");
    // 2 is a logged-in account, 1 a guest and 0 nobody.
    QTest::addColumn<int>("state");
    // -1 means that no log-in takes place at all, as opposed to 0, which is the guest's id.
    QTest::addColumn<int>("uid");
    QTest::addColumn<bool>("chat");
    QTest::newRow("account by variable") << QByteArray("account") << -1 << 1 << 2 << 10001 << true;
    // Written in capitals on purpose, unlike the other rows: the value has to be understood in
    // either case.
    QTest::newRow("guest by variable") << QByteArray("GUEST") << -1 << 1 << 1 << 0 << false;
    QTest::newRow("cancel by variable") << QByteArray("cancel") << -1 << 0 << 0 << -1 << false;
    // The hook accepts without typing anything, and the expected user is then the same 10001 that
    // the variable's "account" gives.
    QTest::newRow("accepted by the exec hook") << QByteArray() << 1 << 1 << 2 << 10001 << true;
    QTest::newRow("refused by the exec hook") << QByteArray() << 0 << 0 << 0 << -1 << false;
}

void tst_LogInDialog::answerLogsInThroughTheDataServer()
{
    QFETCH(QByteArray, envAnswer);
    QFETCH(int, hookAnswer);
    QFETCH(int, result);
    QFETCH(int, state);
    QFETCH(int, uid);
    QFETCH(bool, chat);
    if (!envAnswer.isEmpty())
        qputenv("TARVO_LOGIN_ANSWER", envAnswer);
    if (hookAnswer >= 0)
        BaseDialog::setExecHook([hookAnswer](BaseDialog *) { return hookAnswer; });

    const int loginsBefore = m_peer->frames(-1, kLoginCmd).size();
    QSignalSpy ready(DataController::instance(), &DataController::signalNetIoReady);
    // Attached before the dialog runs, because the first of these signals is sent while exec() is
    // still going.
    QSignalSpy userData(VornAuthenOpt::instance(), &VornAuthenOpt::cmdDataResponse);
    // The state and the profile are in place when the listeners hear of them.
    int stateHeard = -1;
    QString nicknameHeard;
    // The listeners below go with this scope, however the test leaves it.
    QObject listening;
    QMetaObject::Connection heard = connect(VornAuthenOpt::instance(), &VornAuthenOpt::cmdDataResponse, &listening, [&] {
        // Read inside the listener and not afterwards, since the order is what counts: a listener
        // that reads the user on this signal must not find the old state.
        stateHeard = VornAuthenOpt::instance()->m_loginState;
        nicknameHeard = VornAuthenOpt::instance()->getUserProfile().nickname;
    });
    // Everything that hears of the ready link finds the user logged in.
    int stateAtReady = -1;
    QMetaObject::Connection atReady = connect(DataController::instance(), &DataController::signalNetIoReady, &listening,
                                              [&](bool up) {
                                                  // The signal also reports a link going down, and
                                                  // such a report must not overwrite the recorded
                                                  // state.
                                                  if (up)
                                                      stateAtReady = VornAuthenOpt::instance()->m_loginState;
                                              });
    LogInDialog dialog(nullptr, QStringLiteral("login_dialog"));
    QCOMPARE(dialog.exec(), result);
    QCOMPARE(OutsideCallLog::entries(), QStringList{QStringLiteral("LogInDialog::exec")});
    if (uid >= 0) {
        // Nobody is logged in until the server has accepted the log-in.
        QVERIFY(LogInWatch::instance()->isPending());
        QCOMPARE(VornAuthenOpt::instance()->m_loginState, int(VornAuthenOpt::NotLoggedIn));
        // One signal has already come during exec(), before the server accepted anything. It is
        // removed below, so the count of one further down is the signal for the accepted log-in
        // alone.
        QCOMPARE(userData.size(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(VornAuthenOpt::instance()->m_loginState, state, kTimeoutMs);
        QVERIFY(!LogInWatch::instance()->isPending());
        userData.removeFirst();
    }
    // Cut here, so that the recorded state and nickname stay those of the acceptance and later
    // signals cannot replace them.
    disconnect(heard);
    QCOMPARE(VornAuthenOpt::instance()->m_loginState, state);

    if (uid < 0) {
        disconnect(atReady);
        QVERIFY(userData.isEmpty());
        // Nothing can be waited for when nothing should happen, so a stray log-in gets 300 ms to
        // reach the peer before the frames are counted.
        QTest::qWait(300);
        QCOMPARE(m_peer->frames(-1, kLoginCmd).size(), loginsBefore);
        QVERIFY(VornAuthenOpt::instance()->logUserInfo().token.isEmpty());
        return;
    }
    QCOMPARE(userData.size(), 1);
    QCOMPARE(userData.first().first().toInt(), VornAuthenOpt::kUserDataChanged);
    QCOMPARE(stateHeard, state);
    const VornAuthen::UserProfile profile = VornAuthenOpt::instance()->getUserProfile();
    // A guest is given a nickname. An account has none and is known by its mobile number instead.
    if (state == VornAuthenOpt::Anonymous) {
        QCOMPARE(nicknameHeard, QStringLiteral("游客"));
    } else {
        QVERIFY(profile.nickname.isEmpty());
        QCOMPARE(profile.mobile, QStringLiteral("13800138000"));
    }
    QVERIFY(!profile.headPath.isEmpty());
    const VornAuthen::UserInfo user = VornAuthenOpt::instance()->logUserInfo();
    QCOMPARE(user.userId, quint64(uid));
    // The chat page asks for the profile's own record; only the account may chat.
    QCOMPARE(VornAuthenOpt::instance()->getUserProfile().uid, quint64(uid));
    // The log-in does not fetch permissions by itself. They stay empty until the query below has
    // been answered.
    QVERIFY(VornAuthenOpt::instance()->getUserPermissions().isEmpty());
    VornAuthenOpt::instance()->queryPermission();
    QVERIFY(VornAuthenOpt::instance()->waitForFinshed(kTimeoutMs));
    QCOMPARE(VornAuthenOpt::instance()->hasPermission(QStringLiteral("im")), chat);
    QCOMPARE(user.token.size(), 32);
    // The frame reaches the peer's record some time after the client's side is done. The count has
    // to pass the earlier one, or last() below could return a frame from a previous row.
    QVERIFY(m_peer->waitFor([&](const QJsonObject &e) {
        return e.value("event").toString() == QLatin1String("frame") && e.value("cmd").toInt() == kLoginCmd
            && m_peer->frames(-1, kLoginCmd).size() > loginsBefore;
    }, kTimeoutMs));
    const QJsonObject login = m_peer->frames(-1, kLoginCmd).last();
    QCOMPARE(login.value("uid").toVariant().toULongLong(), quint64(uid));
    // The token the server received must be the very one the program now holds for the user.
    QVERIFY2(login.value("text").toString().contains(user.token), qPrintable(login.value("text").toString()));
    // The last report counts, because the link may have been reported down before it came up.
    QTRY_VERIFY_WITH_TIMEOUT(!ready.isEmpty() && ready.last().at(0).toBool(), kTimeoutMs);
    disconnect(atReady);
    QCOMPARE(stateAtReady, state);
}

// 取消 clicked takes the focus; the next time the dialog comes up (切换账号
// after a cancelled re-login), Return still logs in, from the account field.
void tst_LogInDialog::returnLogsInAfterCancelWasClicked()
{
    // The same dialog object is run twice, since the focus left over from the first run is what
    // the second one has to cope with.
    LogInDialog dialog(nullptr, QStringLiteral("login_dialog"));
    auto *account = dialog.findChild<QLineEdit *>();
    account->setText(QStringLiteral("10002"));
    auto *cancel = dialog.findChild<QPushButton *>(QStringLiteral("cancelLogin"));
    // exec() blocks, so the user's part is queued beforehand and runs inside the dialog's loop.
    // With the dialog as its context, the timer cannot fire after the dialog is gone.
    QTimer::singleShot(0, &dialog, [&] {
        QTRY_VERIFY_WITH_TIMEOUT(dialog.isVisible(), 60000);
        // As a click on the shown dialog gives it.
        cancel->setFocus(Qt::MouseFocusReason);
        QTest::mouseClick(cancel, Qt::LeftButton);
    });
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    QCOMPARE(VornAuthenOpt::instance()->m_loginState, int(VornAuthenOpt::NotLoggedIn));

    const int loginsBefore = m_peer->frames(-1, kLoginCmd).size();
    // Recorded in the timer and checked after exec(). A failed check inside the lambda would
    // return before Return is sent, and the dialog would stay open.
    bool inField = false;
    QTimer::singleShot(0, &dialog, [&] {
        QTRY_VERIFY_WITH_TIMEOUT(dialog.isVisible(), 60000);
        // The account field has the focus again and its whole text is selected, so typing would
        // replace the old account.
        inField = dialog.focusWidget() == account && account->selectedText() == QLatin1String("10002");
        // Sent to the dialog and not to a button, so it is the dialog that has to turn Return into
        // a log-in.
        QTest::keyClick(&dialog, Qt::Key_Return);
    });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QVERIFY(inField);
    QTRY_COMPARE_WITH_TIMEOUT(VornAuthenOpt::instance()->m_loginState, int(VornAuthenOpt::Account), kTimeoutMs);
    QCOMPARE(VornAuthenOpt::instance()->logUserInfo().userId, quint64(10002));
    QVERIFY(QTest::qWaitFor([&] { return m_peer->frames(-1, kLoginCmd).size() > loginsBefore; }, kTimeoutMs));
}

void tst_LogInDialog::secondRequestWaitsForTheOneAnswer_data()
{
    // Anything other than Return is the object name of the button to press.
    QTest::addColumn<QString>("answer"); // Return, 登录 or 取消
    QTest::addColumn<int>("result");
    QTest::newRow("Return") << QStringLiteral("Return") << int(QDialog::Accepted);
    QTest::newRow("登录") << QStringLiteral("accountLogin") << int(QDialog::Accepted);
    QTest::newRow("取消") << QStringLiteral("cancelLogin") << int(QDialog::Rejected);
}

// The dialog is up with an account typed and nothing pressed when the
// kick-out box's 重新登录 asks for it again over the bus: that request brings
// the same dialog to the front and waits for its answer. Nobody logs in
// before 登录 (or Return) is pressed, and one press logs in once.
void tst_LogInDialog::secondRequestWaitsForTheOneAnswer()
{
    QFETCH(QString, answer);
    QFETCH(int, result);
    BaseWidget owner(nullptr, QStringLiteral("root_frame"));
    LogInDialog dialog(nullptr, QStringLiteral("login_dialog"));
    // With an owner set, the dialog can be reached on the bus under the path
    // root_frame//login_dialog, which is used below.
    dialog.setOwner(&owner);
    auto *account = dialog.findChild<QLineEdit *>();
    QSignalSpy logIns(VornAuthenOpt::instance(), &VornAuthenOpt::userLeaving);
    const int loginsBefore = m_peer->frames(-1, kLoginCmd).size();

    bool asked = false;
    bool answered = false;
    bool returnedBeforeAnswer = false;
    // The start values of this and the next variable are ones no real state or result has, so a
    // step that never ran cannot pass for a good one.
    int stateWhileUp = -1;
    int secondResult = -2;
    // The timers nest on purpose. This one runs inside exec(), queues the answer and then sends
    // the second request, which blocks. The inner timer fires while that request is waiting and
    // gives the one answer that ends both.
    QTimer::singleShot(0, &dialog, [&] {
        QTRY_VERIFY_WITH_TIMEOUT(dialog.isVisible(), 60000);
        account->setText(QStringLiteral("10003"));
        QTimer::singleShot(0, &dialog, [&] {
            // The second request is waiting; the dialog is still the one up.
            stateWhileUp = VornAuthenOpt::instance()->m_loginState;
            QVERIFY(dialog.isVisible());
            // Set before the press, because the press is what lets the waiting request return.
            answered = true;
            if (answer == QLatin1String("Return"))
                QTest::keyClick(account, Qt::Key_Return);
            else
                dialog.findChild<QPushButton *>(answer)->click();
        });
        asked = true;
        owner.sendMessage(QStringLiteral("root_frame//login_dialog"),
                          {{QStringLiteral("vorn_cmd"), QStringLiteral("show_login_dialog")}});
        // If the request had not waited, the inner timer would not have run yet, answered would
        // still be false and this would become true.
        returnedBeforeAnswer = !answered;
        secondResult = dialog.result();
    });
    QCOMPARE(dialog.exec(), result);
    // Shows that the outer timer got as far as sending the request. Without it the checks below
    // would prove nothing about a second one.
    QVERIFY(asked);
    QVERIFY2(!returnedBeforeAnswer, "the second request came back before anybody answered");
    QCOMPARE(stateWhileUp, int(VornAuthenOpt::NotLoggedIn));
    QCOMPARE(secondResult, result);
    // Both requests are logged, though there was one dialog and one answer.
    QCOMPARE(OutsideCallLog::entries().count(QStringLiteral("LogInDialog::exec")), 2);
    if (result == QDialog::Rejected) {
        QCOMPARE(VornAuthenOpt::instance()->m_loginState, int(VornAuthenOpt::NotLoggedIn));
        QCOMPARE(logIns.size(), 0);
        return;
    }
    // One press makes one log-in, even though two callers were waiting for it.
    QCOMPARE(logIns.size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(VornAuthenOpt::instance()->m_loginState, int(VornAuthenOpt::Account), kTimeoutMs);
    QCOMPARE(VornAuthenOpt::instance()->logUserInfo().userId, quint64(10003));
    QVERIFY(QTest::qWaitFor([&] { return m_peer->frames(-1, kLoginCmd).size() > loginsBefore; }, kTimeoutMs));
    QCOMPARE(m_peer->frames(-1, kLoginCmd).last().value("uid").toVariant().toULongLong(), quint64(10003));
}

void tst_LogInDialog::busAsksForPasswordChangeSynchronously()
{
    VornAuthen::UserInfo user;
    // A user whose first password is still to be changed, which is the state the bus request of
    // type 2 acts on.
    user.userId = 7;
    user.initialPassword = true;
    VornAuthenOpt::instance()->setLogUserInfo(user);
    BaseWidget owner(nullptr, QStringLiteral("root_frame"));
    LogInDialog dialog(nullptr, QStringLiteral("login_dialog"));
    dialog.setOwner(&owner);
    // The path is the owner's name and the dialog's own, joined by two slashes. The messages below
    // rely on it.
    QCOMPARE(dialog.getPath(), QStringLiteral("root_frame//login_dialog"));
    owner.sendMessage(QStringLiteral("root_frame//login_dialog"),
                      {{QStringLiteral("vorn_cmd"), QStringLiteral("show_login_dialog")}, {QStringLiteral("type"), QStringLiteral("2")}});
    // Checked with no wait in between: the request has to be finished by the time sendMessage()
    // returns.
    QVERIFY(!VornAuthenOpt::instance()->logUserInfo().initialPassword);
    // The log has no exec entry, so the password change did not bring up the log-in itself.
    QCOMPARE(OutsideCallLog::entries(), QStringList{QStringLiteral("LogInDialog::changePassword")});

    // Without a type it is a new log-in, answered at once.
    qputenv("TARVO_LOGIN_ANSWER", "guest");
    owner.sendMessage(QStringLiteral("root_frame//login_dialog"), {{QStringLiteral("vorn_cmd"), QStringLiteral("show_login_dialog")}});
    QTRY_COMPARE_WITH_TIMEOUT(VornAuthenOpt::instance()->m_loginState, 1, kTimeoutMs);
}

void tst_LogInDialog::guestAfterAccountMayNotChat()
{
    LogInDialog dialog(nullptr, QStringLiteral("login_dialog"));
    VornAuthenOpt *opt = VornAuthenOpt::instance();
    // The account comes first, so there is a chat permission that the guest must not inherit.
    for (const QByteArray &answer : {QByteArray("account"), QByteArray("guest")}) {
        qputenv("TARVO_LOGIN_ANSWER", answer);
        QCOMPARE(dialog.exec(), 1);
        // The new user's permissions are fetched again, not carried over.
        QVERIFY(opt->getUserPermissions().isEmpty());
        opt->queryPermission();
        QVERIFY(opt->waitForFinshed(kTimeoutMs));
        // Only the account may chat. For the guest the fresh query has to leave the permission
        // out.
        QCOMPARE(opt->hasPermission(QStringLiteral("im")), answer == "account");
    }
}

void tst_LogInDialog::logInHandsOnTheManualAddress_data()
{
    QTest::addColumn<QString>("configured");
    QTest::addColumn<QString>("handed");
    const QString sample = QStringLiteral("http://127.0.0.1:8011/manual.html");
    QTest::newRow("sample's address") << sample << sample;
    // Spaces round the address are dropped before it is judged and handed on.
    QTest::newRow("https, spaces round it") << QStringLiteral(" https://help.example/pc ") << QStringLiteral("https://help.example/pc");
    QTest::newRow("none") << QString() << QString();
    // An address is handed on only if it is http or https and has a host. Otherwise the result is
    // empty, just as when nothing was configured.
    QTest::newRow("a file, not a web address") << QStringLiteral("file:///etc/passwd") << QString();
    QTest::newRow("no host") << QStringLiteral("http://") << QString();
    QTest::newRow("not an address") << QStringLiteral("说明书") << QString();
}

// The log-in hands the configured manual address on; the title bar's query
// then has it, or fails when there is none.
void tst_LogInDialog::logInHandsOnTheManualAddress()
{
    QFETCH(QString, configured);
    QFETCH(QString, handed);
    const QString product = m_appDir.filePath(QStringLiteral("cfg/newproduct.json"));
    // Written after the configuration was first loaded, so it has to be loaded again before the
    // log-in can see the entry.
    QVERIFY(setJsonEntries(product, {{QStringLiteral("manual_pc"), configured}}));
    Vorncfg::getInstance()->loadCfg();
    qputenv("TARVO_LOGIN_ANSWER", "guest");
    LogInDialog dialog(nullptr, QStringLiteral("login_dialog"));
    QCOMPARE(dialog.exec(), 1);

    VornAuthenOpt *opt = VornAuthenOpt::instance();
    // The spy is in place before the query, so its finish cannot be missed.
    QSignalSpy finished(opt, &VornAuthenOpt::commandFinished);
    const int id = opt->queryManualPc();
    QVERIFY(finished.wait(kTimeoutMs));
    QCOMPARE(finished.first().value(0).toInt(), id);
    // The second argument is 0 when there is an address and 1 when there is none, so a listener
    // need not look at the address to learn of the failure.
    QCOMPARE(finished.first().value(1).toInt(), handed.isEmpty() ? 1 : 0);
    QCOMPARE(opt->getManualPcUrl(), handed);
    // The file is removed and the configuration loaded once more, so that the tests after this one
    // do not find a manual address.
    QVERIFY(QFile::remove(product));
    Vorncfg::getInstance()->loadCfg();
}

void tst_LogInDialog::logInStatesFollowTheServersAnswer_data()
{
    QTest::addColumn<int>("code"); // the server's answer; 0 accepts
    QTest::addColumn<bool>("frozen"); // the server says nothing until the limit has passed
    QTest::addColumn<bool>("accepted");
    QTest::newRow("accepted") << 0 << false << true;
    QTest::newRow("refused") << 7 << false << false;
    QTest::newRow("unanswered, then accepted") << 0 << true << true;
}

// The title bar's guest log-in: Connecting at once; Succeeded only once the
// server accepts, Failed when it refuses (with its text, nobody logged in, the
// link closed and not retried). A silence past the limit is said, and the log-in
// stays on its way until the answer comes.
void tst_LogInDialog::logInStatesFollowTheServersAnswer()
{
    QFETCH(int, code);
    QFETCH(bool, frozen);
    QFETCH(bool, accepted);
    // The peer is told its answer before it may be frozen, because this command itself waits for a
    // reply.
    QVERIFY(m_peer->commandAndWait(QJsonObject{{"op", "set"}, {"login_code", code}, {"login_msg", "账号已被停用"}},
                                   kTimeoutMs));
    // Lets the spy below store the signal's argument, which it can only do for a registered type.
    qRegisterMetaType<LogInOpt::LogInState>();
    LogInWatch *watch = LogInWatch::instance();
    QSignalSpy refused(watch, &LogInWatch::refused);
    QSignalSpy unanswered(watch, &LogInWatch::unanswered);
    // The record holds earlier tests' log-ins as well, so the refusal is checked against this
    // count plus one.
    const int loginsBefore = m_peer->frames(-1, kLoginCmd).size();
    if (frozen)
        QVERIFY(m_peer->freeze(true));
    LogInOpt opt;
    QSignalSpy states(&opt, &LogInOpt::logInStateChanged);
    QElapsedTimer clock;
    // Started before the log-in, so the time measured cannot be shorter than the wait for the
    // answer.
    clock.start();
    opt.logIn(VornLogIn::Anonymous, {});
    // Connecting is reported before logIn() returns, so no event loop has to run for it.
    QCOMPARE(states.size(), 1);
    QCOMPARE(states.first().first().value<LogInOpt::LogInState>(), LogInOpt::Connecting);
    QCOMPARE(VornAuthenOpt::instance()->m_loginState, int(VornAuthenOpt::NotLoggedIn));
    QVERIFY(watch->isPending());

    if (frozen) {
        QVERIFY(unanswered.wait(LogInWatch::kAnswerLimitMs + kTimeoutMs));
        // The 100 ms taken off the limit leave room for a timer that fires slightly early.
        QVERIFY2(clock.elapsed() >= LogInWatch::kAnswerLimitMs - 100, qPrintable(QString::number(clock.elapsed())));
        // Silence comes from the watch as a signal of its own. The log-in's state stays at
        // Connecting, since it may still go either way.
        QCOMPARE(states.size(), 1);
        QVERIFY(watch->isPending());
        QCOMPARE(VornAuthenOpt::instance()->m_loginState, int(VornAuthenOpt::NotLoggedIn));
        // Keeps the log-in waiting past its first limit, as the box's own button does, before the
        // peer is let go.
        watch->waitOn();
        QVERIFY(m_peer->freeze(false));
    }
    // Two states in all: Connecting and one outcome. A third would mean that the outcome was
    // reported twice.
    QTRY_COMPARE_WITH_TIMEOUT(states.size(), 2, kTimeoutMs);
    QCOMPARE(states.last().first().value<LogInOpt::LogInState>(), accepted ? LogInOpt::Succeeded : LogInOpt::Failed);
    QVERIFY(!watch->isPending());
    QCOMPARE(unanswered.size(), frozen ? 1 : 0);
    if (accepted) {
        QCOMPARE(VornAuthenOpt::instance()->m_loginState, int(VornAuthenOpt::Anonymous));
        QVERIFY(refused.isEmpty());
        QVERIFY(DataController::instance()->isNetIoReady());
        return;
    }
    QCOMPARE(refused.size(), 1);
    QCOMPARE(refused.first().first().toString(), QStringLiteral("账号已被停用"));
    QCOMPARE(VornAuthenOpt::instance()->m_loginState, int(VornAuthenOpt::NotLoggedIn));
    QVERIFY(VornAuthenOpt::instance()->logUserInfo().token.isEmpty());
    // One more log-in than before and no further one, so the refusal was not followed by another
    // try.
    QCOMPARE(m_peer->frames(-1, kLoginCmd).size(), loginsBefore + 1);
    // The closing has to belong to the connection that carried the refused log-in, because the
    // record also holds closings of other connections.
    const int conn = m_peer->frames(-1, kLoginCmd).last().value("conn").toInt();
    QVERIFY(m_peer->waitFor(
        [conn](const QJsonObject &e) {
            return e.value("event").toString() == QLatin1String("closed") && e.value("conn").toInt() == conn;
        },
        kTimeoutMs));
}

// User 10002 gets the folder qenlora/Users/10002 below the test's base folder. The path has no
// slash at its end, and the chat history's cache path is compared with it as it is.
QString tst_LogInDialog::userDir(const QString &user) const
{
    return m_baseDir.path() + QStringLiteral("/qenlora/Users/") + user;
}

void tst_LogInDialog::logInMakesTheUserCurrent_data()
{
    QTest::addColumn<QByteArray>("envAnswer"); // empty: typed into the dialog
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QStringList>("settings");
    // Rows run in order: the guest comes after two accounts.
    QTest::newRow("sample account") << QByteArray("account") << QString() << QStringLiteral("10001")
                                    << QStringList{QStringLiteral("均线"), QStringLiteral("成交量")};
    // The typed id is trimmed. The user's own file defines only indicator 1, so 均线 still comes
    // from the shipped settings and the other name from the user's: the two are merged by id.
    QTest::newRow("typed user id") << QByteArray() << QStringLiteral(" 10002 ") << QStringLiteral("10002")
                                   << QStringList{QStringLiteral("均线"), QStringLiteral("我的成交量")};
    // Text that is not a number is not used as an id, and so not as a folder name either. The
    // log-in falls back to user 10001 with the shipped settings.
    QTest::newRow("typed name") << QByteArray() << QStringLiteral("../10002") << QStringLiteral("10001")
                                << QStringList{QStringLiteral("均线"), QStringLiteral("成交量")};
    // A guest leaves no user current, so the expected id is empty and the shipped settings apply.
    QTest::newRow("guest") << QByteArray("guest") << QString() << QString()
                           << QStringList{QStringLiteral("均线"), QStringLiteral("成交量")};
}

// The dialog's log-in makes the user current before it loads their settings
// (their own copy wins over the shipped one) and opens their own chat
// history; a guest has neither.
void tst_LogInDialog::logInMakesTheUserCurrent()
{
    QFETCH(QByteArray, envAnswer);
    QFETCH(QString, typed);
    QFETCH(QString, user);
    QFETCH(QStringList, settings);
    // Has to be there before the log-in, which reads it. It belongs to 10002 alone, so the other
    // rows also show that nobody else gets these settings.
    QVERIFY(writeFile(userDir(QStringLiteral("10002")) + QStringLiteral("/indiinfo.json"),
                      indicators({{1, QStringLiteral("我的成交量")}})));
    if (envAnswer.isEmpty())
        typeAccount(typed);
    else
        qputenv("TARVO_LOGIN_ANSWER", envAnswer);

    LogInDialog dialog(nullptr, QStringLiteral("login_dialog"));
    QCOMPARE(dialog.exec(), 1);
    // Checked straight after exec(), with no wait for the server: making the user current and
    // loading the settings are part of the dialog's own run.
    QCOMPARE(VornUserDataMgr::getInstance()->currentUserId(), user);
    QCOMPARE(loadedScreenNames(), settings);
    // An open history goes with a current user, so a guest who follows an account has to find it
    // closed.
    QCOMPARE(chatHistoryOpen(), !user.isEmpty());
    QVERIFY2(m_warnings.isEmpty(), qPrintable(m_warnings.join(QLatin1Char('\n'))));
    if (user.isEmpty())
        return;
    QCOMPARE(VornAuthenOpt::instance()->logUserInfo().userId, user.toULongLong());
    QCOMPARE(IMMsgHistory::instance()->cachePath(), userDir(user));
    // Read with the separate sqlite3 program, so the tables must really be in the user's own file
    // and not just known to the program's connection. The names are in sorted order.
    QCOMPARE(sqliteTables(userDir(user) + QStringLiteral("/history/chat.db")),
             QStringLiteral("alreadmsg_table history_table session_table zhengu_table"));
}

// Changing users, or logging in again, keeps what the one before changed; a
// log-out (the title bar's anonymous log-in) leaves no user current and
// closes the history; the exit's save then writes nothing, while an
// account's save writes its own file.
void tst_LogInDialog::switchingUsersKeepsEachUsersOwn()
{
    // Starts without any user folder, so the files found below can only come from this test.
    QDir(m_baseDir.path() + QStringLiteral("/qenlora/Users")).removeRecursively();
    LogInDialog dialog(nullptr, QStringLiteral("login_dialog"));
    typeAccount(QStringLiteral("10003"));
    QCOMPARE(dialog.exec(), 1);
    IndiItemInfo changed = Vorncfg::getInstance()->getIndiList().at(0);
    changed.screenname = "三条均线";
    // The change is held in memory at this point. It has to reach the disk through the next
    // log-in.
    Vorncfg::getInstance()->setIndiInfo(changed);

    typeAccount(QStringLiteral("10004"));
    QCOMPARE(dialog.exec(), 1);
    // The log-in of 10004 has saved 10003's change to 10003's own folder.
    QCOMPARE(screenNames(userDir(QStringLiteral("10003")) + QStringLiteral("/indiinfo.json")),
             (QStringList{QStringLiteral("三条均线"), QStringLiteral("成交量")}));
    // The new user begins with the shipped names, so the change left in memory by 10003 has not
    // carried over.
    QCOMPARE(loadedScreenNames(), (QStringList{QStringLiteral("均线"), QStringLiteral("成交量")}));
    QCOMPARE(IMMsgHistory::instance()->cachePath(), userDir(QStringLiteral("10004")));
    QVERIFY(chatHistoryOpen());

    qRegisterMetaType<LogInOpt::LogInState>();
    LogInOpt logout;
    QSignalSpy states(&logout, &LogInOpt::logInStateChanged);
    logout.logIn(VornLogIn::Anonymous, {});
    // Connecting is the first state. The second one shows that the server has answered, and the
    // checks below need that.
    QTRY_COMPARE_WITH_TIMEOUT(states.size(), 2, kTimeoutMs);
    QCOMPARE(VornAuthenOpt::instance()->m_loginState, int(VornAuthenOpt::Anonymous));
    QVERIFY(VornUserDataMgr::getInstance()->currentUserId().isEmpty());
    QVERIFY(!chatHistoryOpen());
    // The account logged out of kept its settings too.
    QVERIFY(QFile::exists(userDir(QStringLiteral("10004")) + QStringLiteral("/indiinfo.json")));
    // The folder is listed before and after the save. Equal lists show that saving with no current
    // user makes no new folder, not even a shared one.
    const QStringList before = QDir(m_baseDir.path() + QStringLiteral("/qenlora/Users")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    Vorncfg::getInstance()->saveUserCfg();
    QCOMPARE(QDir(m_baseDir.path() + QStringLiteral("/qenlora/Users")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    QVERIFY(!before.contains(QStringLiteral("default")));

    typeAccount(QStringLiteral("10004"));
    QCOMPARE(dialog.exec(), 1);
    changed = Vorncfg::getInstance()->getIndiList().at(1);
    changed.screenname = "量";
    Vorncfg::getInstance()->setIndiInfo(changed);
    // Logging in again as the same account keeps the change, too.
    QCOMPARE(dialog.exec(), 1);
    // Logging in again loads the settings afresh, so the new name can only be here if it was saved
    // before they were loaded.
    QCOMPARE(loadedScreenNames(), (QStringList{QStringLiteral("均线"), QStringLiteral("量")}));
    // The file is removed first, so finding it again below proves that this save wrote it.
    QFile::remove(userDir(QStringLiteral("10004")) + QStringLiteral("/indiinfo.json"));
    Vorncfg::getInstance()->saveUserCfg();
    QCOMPARE(screenNames(userDir(QStringLiteral("10004")) + QStringLiteral("/indiinfo.json")),
             (QStringList{QStringLiteral("均线"), QStringLiteral("量")}));
}

QTEST_MAIN(tst_LogInDialog)
#include "tst_logindialog.moc"
