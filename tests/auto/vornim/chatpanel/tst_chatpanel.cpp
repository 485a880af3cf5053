// The chat panel and its title against the quote-server peer, which decodes
// the customer-info and message-page requests; the local history is seeded
// with the sqlite3 command.

#include "chatpanel/chatpanel.h"
#include "chatpanel/chatpaneltitel.h"
#include "chatpanel/chartrightwidget.h"

#include "clientsocket/packctrl.h"
#include "clientsocket/rsasignature.h"
#include "datamgr/iminnerdatamgr.h"
#include "helpers/failurebox.h"
#include "historynavigative/faceinputwnd.h"
#include "historynavigative/historychatrecordview.h"
#include "historynavigative/historyfacepanel.h"
#include "immessagepage/texteditwidget.h"
#include "immsgmanager/immsghistory.h"
#include "immsgmanager/immsgmanager.h"
#include "immsgmanager/imreqmsg.h"
#include "packetprocessor/packetprocessor.h"
#include "chatpeerlink.h"
#include "quotepeerprocess.h"
#include "userinfopart/userinfowidget.h"
#include "vorncfg.h"
#include "vornuserdatamgr.h"

#include <QtTest>

#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>

#include <memory>

using Imx::ChatPanel;
using Imx::ChatPanelTitel;

namespace {

// Drives a ChatPanel against a quote-server peer process and checks what the title, the history
// panel and the session widget show after a change of peer, role or edition. One login and one
// contact list serve the whole run, while init() and cleanup() give each test function and data
// row its own panel and history directory. The peer keeps its frames for the whole run, so init()
// stores the counts reached so far and requests() returns only what came later. A test that needs
// a reply queues it at the peer first and then triggers the request.
constexpr int kEventTimeoutMs = 10000;
constexpr int kAdviserEdition = 4;
constexpr int kCustomerEdition = 1;
// The logged-in user; in the seeded history rows it is the other side of the talk with kFull.
constexpr quint64 kOwn = 880077;
constexpr quint64 kFull = 501;      // name and nickname
constexpr quint64 kNickOnly = 502;  // nickname only
constexpr quint64 kNameOnly = 503;  // name only
constexpr quint64 kUnknown = 999;   // not a contact
constexpr quint64 kMarkup = 504;    // name, nickname and remark written as markup

// Callers pass an empty string for a part the contact lacks; the title tests depend on these gaps.
Imx::InnerCustomer contact(quint64 uid, const char *name, const char *nickname, const char *remark)
{
    Imx::InnerCustomer c;
    c.customer.userinfo.uid = uid;
    c.customer.userinfo.name = name;
    c.customer.userinfo.nickname = nickname;
    c.customer.remark = remark;
    return c;
}

// Makes an SQL literal by doubling each single quote and wrapping the result in quotes, so it's
// becomes 'it''s'. Without the doubling a quote in the text would end the literal early.
QString sqlText(const QString &text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

} // namespace

// Qt Test calls initTestCase() once, then init(), one test function or data row and cleanup() in
// turn, and cleanupTestCase() last. m_peer, m_processor and m_base therefore span the run, while
// m_dir and m_panel are replaced around each row.
class tst_ChatPanel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void layoutAndEmptyStart();
    void peerChangeClosesHistoryPanel();
    void pictureAndRecordButtons();
    void historyButtonsAndTitleByRole_data();
    void historyButtonsAndTitleByRole();
    void adviserTitles_data();
    void adviserTitles();
    void roundHead();
    void remarkReloadFillsRemark();
    void twoQuickRemarkReloadsCancelFirst();
    void remarkOfAnotherPeerIgnored_data();
    void remarkOfAnotherPeerIgnored();
    void markupShownAsText_data();
    void markupShownAsText();
    void resultClickLocatesMessage();
    void relaysSentSignal();

private:
    QStringList requests(int cmd, int atLeast);
    // Has to match the cache path that init() sets. The sqlite3 command would create a new, empty
    // database at a wrong path, which is why init() checks that this file exists.
    QString dbFile() const { return m_dir->path() + QStringLiteral("/user/history/chat.db"); }

    QuotePeerProcess *m_peer = nullptr;
    // Still null when it is handed to ChatPeerLink::connectAndLogIn(); deleted in
    // cleanupTestCase().
    PacketProcessor *m_processor = nullptr;
    // Maps a command to the number of its frames the peer held when the current test began, which
    // is also the index of the test's first own frame.
    QHash<int, int> m_seen;
    QTemporaryDir m_base;
    std::unique_ptr<QTemporaryDir> m_dir;
    // Has no parent widget to delete it, so cleanup() does.
    ChatPanel *m_panel = nullptr;
    // Path of the picture named in the kMarkup contact; markupShownAsText() builds its expected
    // texts from the same path.
    QString m_bigPicture;
};

// Builds what the run shares. The user's directory and id are set before the login, and the peer
// learns its decoders and replies before a client connects. A failure here keeps Qt Test from
// running the test functions.
void tst_ChatPanel::initTestCase()
{
    QVERIFY(m_base.isValid());
    VornObject::init();
    VornUserDataMgr::getInstance()->setBaseDir(m_base.path());
    VornUserDataMgr::getInstance()->setCurrentUserId(QString::number(kOwn));
    // The empty handler drops history warnings; a test that wants to check them must install its
    // own.
    IMMsgHistory::setWarningHandler([](const QString &, const QString &) {});

    m_peer = new QuotePeerProcess;
    QVERIFY2(m_peer->start(), qPrintable(m_peer->errorString()));
    // Names the message type by which the peer decodes each command's request. requests() reads
    // the decoded form, such as "uids: 501", from a frame's text value.
    const QList<QPair<int, const char *>> decoders{{21004, "QuoteProto.GetCustomerInfoByIdRequest"},
                                                   {20002, "QuoteProto.GetMsgRequest"}};
    for (const auto &decoder : decoders) {
        QVERIFY(m_peer->commandAndWait(
            QJsonObject{{"op", "decode"}, {"cmd", decoder.first}, {"request", QString::fromLatin1(decoder.second)}},
            kEventTimeoutMs));
    }
    // The conversation body's own page requests stay unanswered here.
    QVERIFY(m_peer->commandAndWait(QJsonObject{{"op", "reply"}, {"cmd", 20002}, {"reply", QJsonArray()}},
                                   kEventTimeoutMs));
    // The login gets three times the usual limit, 30 seconds.
    QVERIFY(ChatPeerLink::connectAndLogIn(m_peer, m_processor, kOwn, 3 * kEventTimeoutMs));

    // Stays in place for the whole run and is taken out again in cleanupTestCase().
    Imx::FailureBox::setTestHook([](const QString &, const QString &) {});
    // Were a label to read markup, this picture would make it 300 px high.
    QImage big(300, 300, QImage::Format_RGB32);
    big.fill(Qt::red);
    m_bigPicture = m_base.filePath(QStringLiteral("big.png"));
    QVERIFY(big.save(m_bigPicture));
    // Kept in a named variable because contact() receives plain pointers into its bytes.
    const QByteArray img = QStringLiteral("<img src=\"%1\">").arg(m_bigPicture).toUtf8();
    // kUnknown is left out on purpose: adviserTitles() needs a uid that has no contact.
    const QVector<Imx::InnerCustomer> contacts{contact(kFull, "Li Si", "lisi", "VIP"),
                                               contact(kNickOnly, "", "nick only", ""),
                                               contact(kNameOnly, "Zhang San", "", "old friend"),
                                               contact(kMarkup, img.constData(), img.constData(), img.constData())};
    ChatPeerLink::setContacts(contacts);
}

// Qt Test calls this even when initTestCase() failed, so both pointers may still be null, which
// delete accepts.
void tst_ChatPanel::cleanupTestCase()
{
    Imx::FailureBox::setTestHook({});
    delete m_processor;
    delete m_peer;
}

void tst_ChatPanel::init()
{
    // Each test starts in the adviser edition. This also undoes the change of a previous test that
    // switched to the customer edition.
    Vorncfg::getInstance()->setClientVersionType(kAdviserEdition);
    // Counts with the same arguments to frames() as requests() does, so that the number is a valid
    // start index there. With 5 frames held now, the test's first frame has index 5.
    for (int cmd : {21004, 20002})
        m_seen[cmd] = m_peer->frames(-1, cmd).size();
    // A new directory means a new database, so rows seeded by one test cannot turn up in the
    // search of another.
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    IMMsgHistory::instance()->setCachePath(m_dir->path() + QStringLiteral("/user"));
    // The database must exist as soon as setCachePath() returns, since resultClickLocatesMessage()
    // fills it from an outside process.
    QVERIFY(QFile::exists(dbFile()));
    m_panel = new ChatPanel(nullptr, QStringLiteral("chatpanel"));
    m_panel->resize(900, 700);
    // The tests ask isVisible() of child widgets, which is true only while the window around them
    // is shown too.
    m_panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_panel));
}

// Undoes init() in reverse: first the panel, whose history view works on the messages, then the
// history itself, and last the directory that holds the database.
void tst_ChatPanel::cleanup()
{
    delete m_panel;
    m_panel = nullptr;
    IMMsgHistory::instance()->unInit();
    m_dir.reset();
}

// The decoded requests of a command since this test function began.
QStringList tst_ChatPanel::requests(int cmd, int atLeast)
{
    // Waits until atLeast new frames are there or 10 seconds have passed, then returns what has
    // come. That may be fewer or more than asked for, so callers check the count or the texts
    // themselves. With 5 frames seen and atLeast 2, the wait ends at 7.
    QList<QJsonObject> frames;
    QDeadlineTimer deadline(kEventTimeoutMs);
    // The wait uses qWait() and not a plain sleep because the client runs in this same process and
    // needs its events handled meanwhile.
    while ((frames = m_peer->frames(-1, cmd)).size() - m_seen.value(cmd) < atLeast && !deadline.hasExpired())
        QTest::qWait(20);
    QStringList texts;
    // simplified() turns line breaks into single spaces, so a test can look for one-line text such
    // as "requid: 501 start: 71".
    for (int i = m_seen.value(cmd); i < frames.size(); ++i)
        texts << frames.at(i).value("text").toString().simplified();
    return texts;
}

void tst_ChatPanel::layoutAndEmptyStart()
{
    // Zero stands for no peer, the state before the first slotChangeUserId().
    QCOMPARE(m_panel->currentUserId(), qulonglong(0));
    QCOMPARE(m_panel->title()->height(), ChatPanel::kTitleHeight);
    QVERIFY(m_panel->historyPanel()->isHidden());
    // The width is checked while the panel is hidden, so it must be set at construction and not on
    // first showing.
    QCOMPARE(m_panel->historyPanel()->width(), ChatPanel::kHistoryWidth);
    QVERIFY(m_panel->title()->nameLabel()->text().isEmpty());
    QCOMPARE(m_panel->title()->imgButton()->size(), QSize(18, 18));
    QCOMPARE(m_panel->title()->cardButton()->size(), QSize(14, 14));
    QVERIFY(m_panel->sessionWidget());

    // The exported side widget shows nothing and never closes by itself.
    Imx::ChartRightWidget side(nullptr, QStringLiteral("side"));
    QSignalSpy closed(&side, &Imx::ChartRightWidget::signalClosetWnd);
    side.switchType(1);
    QCOMPARE(closed.count(), 0);
    QVERIFY(side.children().isEmpty());
}

void tst_ChatPanel::peerChangeClosesHistoryPanel()
{
    m_panel->slotChangeUserId(kFull, 0);
    // QCOMPARE wants the same type on both sides, and the getters return differing integer types,
    // hence the casts of the uid constants here and below.
    QCOMPARE(m_panel->sessionWidget()->peerUid(), qint64(kFull));
    QTest::mouseClick(m_panel->title()->recordButton(), Qt::LeftButton);
    QVERIFY(m_panel->historyPanel()->isVisible());
    QCOMPARE(m_panel->historyPanel()->userId(), quint64(kFull));

    // An open history panel must not go on showing the previous peer's messages beside the new
    // conversation, so the change of peer closes it.
    m_panel->slotChangeUserId(kNickOnly, 0);
    QVERIFY(m_panel->historyPanel()->isHidden());
    QCOMPARE(m_panel->currentUserId(), qulonglong(kNickOnly));
    QCOMPARE(m_panel->sessionWidget()->peerUid(), qint64(kNickOnly));

    // Opened again, it shows the new peer.
    QTest::mouseClick(m_panel->title()->recordButton(), Qt::LeftButton);
    QVERIFY(m_panel->historyPanel()->isVisible());
    QCOMPARE(m_panel->historyPanel()->userId(), quint64(kNickOnly));

    m_panel->slotHideRightWnd();
    QVERIFY(m_panel->historyPanel()->isHidden());
}

void tst_ChatPanel::pictureAndRecordButtons()
{
    m_panel->slotChangeUserId(kNameOnly, 0);
    QSignalSpy switched(m_panel->title(), &ChatPanelTitel::signalSwitchType);
    HistoryFacePanel *history = m_panel->historyPanel();

    // The first click opens the hidden panel on page 1. The second, on the other button, must
    // change the page of the open panel and not close it.
    QTest::mouseClick(m_panel->title()->imgButton(), Qt::LeftButton);
    QVERIFY(history->isVisible());
    QCOMPARE(history->stack()->currentIndex(), 1);
    QCOMPARE(history->userId(), quint64(kNameOnly));

    QTest::mouseClick(m_panel->title()->recordButton(), Qt::LeftButton);
    QVERIFY(history->isVisible());
    QCOMPARE(history->stack()->currentIndex(), 0);
    // Each click emits once, and the argument equals the page index: 1 for pictures, 0 for
    // records.
    QCOMPARE(switched.count(), 2);
    QCOMPARE(switched.at(0).at(0).toInt(), 1);
    QCOMPARE(switched.at(1).at(0).toInt(), 0);
}

// The buttons column follows the role alone and cardButton the edition alone. The title needs
// both: the customer edition shows a fixed text for role 1 and the nickname for role 0, while the
// adviser edition shows name and nickname for either role.
void tst_ChatPanel::historyButtonsAndTitleByRole_data()
{
    QTest::addColumn<int>("edition");
    QTest::addColumn<int>("role");
    QTest::addColumn<bool>("buttons");
    QTest::addColumn<bool>("cardButton");
    QTest::addColumn<QString>("title");

    QTest::newRow("customer, diagnosis") << kCustomerEdition << 1 << false << false << QStringLiteral("诊股");
    QTest::newRow("customer, ordinary") << kCustomerEdition << 0 << true << false << QStringLiteral("lisi");
    QTest::newRow("adviser, diagnosis") << kAdviserEdition << 1 << false << true << QStringLiteral("Li Si (lisi)");
    QTest::newRow("adviser, ordinary") << kAdviserEdition << 0 << true << true << QStringLiteral("Li Si (lisi)");
}

void tst_ChatPanel::historyButtonsAndTitleByRole()
{
    QFETCH(int, edition);
    QFETCH(int, role);
    QFETCH(bool, buttons);
    QFETCH(bool, cardButton);
    QFETCH(QString, title);

    // The panel already exists here, so the title has to look up the edition at the change of
    // peer, not just when it is built.
    Vorncfg::getInstance()->setClientVersionType(edition);
    // A marker text tells a label that was left alone from one that was set to empty. The adviser
    // edition must replace it with the contact's remark, and the customer edition must not touch
    // it.
    m_panel->title()->remarkLabel()->setText(QStringLiteral("untouched"));
    m_panel->slotChangeUserId(kFull, role);
    ChatPanelTitel *titel = m_panel->title();
    QCOMPARE(titel->recordButton()->isVisible(), buttons);
    QCOMPARE(titel->imgButton()->isVisible(), buttons);
    QCOMPARE(titel->cardButton()->isVisible(), cardButton);
    QCOMPARE(titel->nameLabel()->text(), title);
    QCOMPARE(titel->remarkLabel()->text(),
             edition == kAdviserEdition ? QStringLiteral("VIP") : QStringLiteral("untouched"));
    QCOMPARE(m_panel->sessionWidget()->role(), role);

    // The next peer of another role brings the buttons back.
    m_panel->slotChangeUserId(kFull, role == 1 ? 0 : 1);
    // Negating the expected value works in both editions because the visibility of this button
    // depends on the role only.
    QCOMPARE(titel->recordButton()->isVisible(), !buttons);
}

// Brackets appear only if both parts exist: "Li Si" and "lisi" give "Li Si (lisi)", while a lone
// name or nickname stands bare. An unknown uid empties both labels.
void tst_ChatPanel::adviserTitles_data()
{
    QTest::addColumn<quint64>("uid");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("remark");

    QTest::newRow("name and nickname") << kFull << QStringLiteral("Li Si (lisi)") << QStringLiteral("VIP");
    QTest::newRow("nickname only") << kNickOnly << QStringLiteral("nick only") << QString();
    QTest::newRow("name only") << kNameOnly << QStringLiteral("Zhang San") << QStringLiteral("old friend");
    QTest::newRow("unknown uid") << kUnknown << QString() << QString();
}

void tst_ChatPanel::adviserTitles()
{
    QFETCH(quint64, uid);
    QFETCH(QString, title);
    QFETCH(QString, remark);

    // A previous peer's texts must not survive.
    m_panel->slotChangeUserId(kFull, 0);
    // In the first row this selects the same peer again, which has to give the same texts.
    m_panel->slotChangeUserId(uid, 0);
    QCOMPARE(m_panel->title()->nameLabel()->text(), title);
    QCOMPARE(m_panel->title()->remarkLabel()->text(), remark);
}

void tst_ChatPanel::roundHead()
{
    m_panel->slotChangeUserId(kFull, 0);
    QLabel *head = m_panel->title()->headLabel();
    QCOMPARE(head->size(), QSize(ChatPanelTitel::kHeadSide, ChatPanelTitel::kHeadSide));
    const QImage picture = head->pixmap(Qt::ReturnByValue).toImage();
    QCOMPARE(picture.size(), QSize(ChatPanelTitel::kHeadSide, ChatPanelTitel::kHeadSide));
    // Outside the circle the head is transparent.
    QCOMPARE(qAlpha(picture.pixel(0, 0)), 0);
    // This is the far corner only while kHeadSide is 60, so the number has to change along with
    // that constant.
    QCOMPARE(qAlpha(picture.pixel(59, 59)), 0);
}

void tst_ChatPanel::remarkReloadFillsRemark()
{
    // The reply is queued before the signal, so it is ready when the request arrives. The peer
    // outlives the test, so a test should use up the replies it queues, or a later 21004 request
    // could receive them.
    QVERIFY(m_peer->commandAndWait(
        QJsonObject{{"op", "queue"},
                    {"cmd", 21004},
                    {"replies", QJsonArray{QJsonObject{
                                    {"message", "QuoteProto.GetCustomerInfoByIdResponse"},
                                    {"text", QStringLiteral("ret { err_code: 0 } Customers { userinfo { uid: %1 } "
                                                            "remark: \"新备注\" }")
                                                 .arg(kFull)}}}}},
        kEventTimeoutMs));
    m_panel->slotChangeUserId(kFull, 0);
    // The contact list supplies this first text. Checking it shows that the later one came from
    // the reply.
    QCOMPARE(m_panel->title()->remarkLabel()->text(), QStringLiteral("VIP"));
    emit m_panel->title()->customerCard()->remarkchanged();
    const QStringList sent = requests(21004, 1);
    QCOMPARE(sent, QStringList{QStringLiteral("uids: %1").arg(kFull)});
    QTRY_COMPARE_WITH_TIMEOUT(m_panel->title()->remarkLabel()->text(), QStringLiteral("新备注"), kEventTimeoutMs);
}

void tst_ChatPanel::twoQuickRemarkReloadsCancelFirst()
{
    // Were the first reply used, the remark would read "stale"; the second
    // reply holds no customer and leaves the label alone.
    QVERIFY(m_peer->commandAndWait(
        QJsonObject{{"op", "queue"},
                    {"cmd", 21004},
                    {"replies",
                     QJsonArray{QJsonObject{{"message", "QuoteProto.GetCustomerInfoByIdResponse"},
                                            {"text", QStringLiteral("ret { err_code: 0 } Customers { userinfo { "
                                                                    "uid: %1 } remark: \"stale\" }")
                                                         .arg(kNameOnly)}},
                                QJsonObject{{"message", "QuoteProto.GetCustomerInfoByIdResponse"},
                                            {"text", "ret { err_code: 0 }"}}}}},
        kEventTimeoutMs));
    // The contact's own remark, "old friend", is what must still stand at the end.
    m_panel->slotChangeUserId(kNameOnly, 0);
    ChatPanelTitel *titel = m_panel->title();
    emit titel->customerCard()->remarkchanged();
    // Read straight after the signal, which works because the title sends its request within the
    // emit.
    const int first = titel->requestId();
    emit titel->customerCard()->remarkchanged();
    const int second = titel->requestId();
    QVERIFY(first != second);
    // No events have been handled since the first signal, so its reply cannot have been taken in
    // yet. That it is no longer pending means that the second reload cancelled it.
    QVERIFY(!IMMsgManager::instance()->isPendingForTest(unsigned(first)));
    QVERIFY(IMMsgManager::instance()->isPendingForTest(unsigned(second)));

    const QString expected = QStringLiteral("uids: %1").arg(kNameOnly);
    // Cancelling ends only the client's wait: both requests still reach the peer and use up both
    // queued replies.
    QCOMPARE(requests(21004, 2), (QStringList{expected, expected}));
    QTRY_VERIFY_WITH_TIMEOUT(!IMMsgManager::instance()->isPendingForTest(unsigned(second)), kEventTimeoutMs);
    // That a label stays unchanged cannot be waited for as a condition, so a short pause gives a
    // wrong late update time to show.
    QTest::qWait(100);
    QCOMPARE(titel->remarkLabel()->text(), QStringLiteral("old friend"));
}

void tst_ChatPanel::remarkOfAnotherPeerIgnored_data()
{
    // Both rows queue the same reply about kFull. In the first, kFull was asked for but is no
    // longer shown; in the second, kNameOnly was asked for and the reply names someone else.
    QTest::addColumn<bool>("switchPeer");
    QTest::newRow("peer switched before the reply") << true;
    QTest::newRow("reply names another customer") << false;
}

// A reply carrying Li Si's new remark must never reach Zhang San's title.
void tst_ChatPanel::remarkOfAnotherPeerIgnored()
{
    QFETCH(bool, switchPeer);
    QVERIFY(m_peer->commandAndWait(
        QJsonObject{{"op", "queue"},
                    {"cmd", 21004},
                    {"replies", QJsonArray{QJsonObject{
                                    {"message", "QuoteProto.GetCustomerInfoByIdResponse"},
                                    {"text", QStringLiteral("ret { err_code: 0 } Customers { userinfo { uid: %1 } "
                                                            "remark: \"not yours\" }")
                                                 .arg(kFull)}}}}},
        kEventTimeoutMs));
    ChatPanelTitel *titel = m_panel->title();
    m_panel->slotChangeUserId(switchPeer ? kFull : kNameOnly, 0);
    emit titel->customerCard()->remarkchanged();
    // Taken before the switch below, as the title's current request id may differ afterwards.
    const unsigned int id = unsigned(titel->requestId());
    if (switchPeer)
        m_panel->slotChangeUserId(kNameOnly, 0);
    QCOMPARE(requests(21004, 1).size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!IMMsgManager::instance()->isPendingForTest(id), kEventTimeoutMs);
    // If the switch itself ended the request, the condition above holds at once, so this pause is
    // what gives the reply time to arrive.
    QTest::qWait(200);
    QCOMPARE(titel->userId(), qint64(kNameOnly));
    QCOMPARE(titel->remarkLabel()->text(), QStringLiteral("old friend"));
}

// No row joins the customer edition with a reload, because that edition leaves the remark label
// alone.
void tst_ChatPanel::markupShownAsText_data()
{
    QTest::addColumn<int>("edition");
    QTest::addColumn<bool>("reload");
    QTest::newRow("adviser") << kAdviserEdition << false;
    QTest::newRow("customer") << kCustomerEdition << false;
    QTest::newRow("adviser, reloaded remark") << kAdviserEdition << true;
}

void tst_ChatPanel::markupShownAsText()
{
    QFETCH(int, edition);
    QFETCH(bool, reload);
    Vorncfg::getInstance()->setClientVersionType(edition);
    const QString img = QStringLiteral("<img src=\"%1\">").arg(m_bigPicture);
    m_panel->slotChangeUserId(kMarkup, 0);
    ChatPanelTitel *titel = m_panel->title();
    // The markup of a reloaded remark, in single quotes for the text format.
    const QString reloaded = QStringLiteral("<b><img src='%1'></b>").arg(m_bigPicture);
    // Only the reply carries the extra bold tags, so the wait below cannot be met by the remark
    // from the contact list.
    if (reload) {
        QVERIFY(m_peer->commandAndWait(
            QJsonObject{{"op", "queue"},
                        {"cmd", 21004},
                        {"replies", QJsonArray{QJsonObject{
                                        {"message", "QuoteProto.GetCustomerInfoByIdResponse"},
                                        {"text", QStringLiteral("ret { err_code: 0 } Customers { userinfo { uid: %1 } "
                                                                "remark: \"%2\" }")
                                                     .arg(kMarkup)
                                                     .arg(reloaded)}}}}},
            kEventTimeoutMs));
        emit titel->customerCard()->remarkchanged();
        QTRY_COMPARE_WITH_TIMEOUT(titel->remarkLabel()->text(), reloaded, kEventTimeoutMs);
    }

    // The contact's name and nickname are the same markup, so the adviser title holds it twice,
    // the second time in brackets. The customer title is the nickname alone.
    const QString title = edition == kAdviserEdition ? img + QStringLiteral(" (") + img + QLatin1Char(')') : img;
    QCOMPARE(titel->nameLabel()->text(), title);
    // text() returns the string as it was set whatever the format, so equal text does not show how
    // it is drawn. The format and the height settle that.
    QCOMPARE(titel->nameLabel()->textFormat(), Qt::PlainText);
    // The limit lies between a line of plain text and the 300 pixels the loaded picture would
    // need.
    QVERIFY2(titel->nameLabel()->sizeHint().height() < 100, qPrintable(QString::number(titel->nameLabel()->sizeHint().height())));
    if (edition == kAdviserEdition) {
        QCOMPARE(titel->remarkLabel()->textFormat(), Qt::PlainText);
        QCOMPARE(titel->remarkLabel()->text(), reload ? reloaded : img);
        QVERIFY2(titel->remarkLabel()->sizeHint().height() < 100,
                 qPrintable(QString::number(titel->remarkLabel()->sizeHint().height())));
    }
}

void tst_ChatPanel::resultClickLocatesMessage()
{
    QString sql;
    // Even ids go from kFull to the user and odd ones the other way, so 71 is the user's own
    // message. The time grows with the id, which fixes the order of the results as 72, 71, 70.
    for (int id : {70, 71, 72}) {
        sql += QStringLiteral("INSERT INTO history_table (svrmsgid, msgtime, fromId, toId, dataType, headImg, "
                              "status, msgcontent) VALUES (%1, %2, %3, %4, 11, '', 0, %5);")
                   .arg(id)
                   .arg(1765000000 + id)
                   .arg(id % 2 ? kOwn : kFull)
                   .arg(id % 2 ? kFull : kOwn)
                   .arg(sqlText(QStringLiteral("涨停 %1").arg(id)));
    }
    QProcess sqlite;
    // One transaction makes the three rows visible to the running client together.
    sqlite.start(QStringLiteral("sqlite3"), {dbFile(), QStringLiteral("BEGIN;") + sql + QStringLiteral("COMMIT;")});
    // Also fails if the sqlite3 command cannot be started.
    QVERIFY(sqlite.waitForFinished(kEventTimeoutMs));
    QVERIFY2(sqlite.exitCode() == 0, sqlite.readAllStandardError().constData());

    m_panel->slotChangeUserId(kFull, 0);
    QTest::mouseClick(m_panel->title()->recordButton(), Qt::LeftButton);
    HistoryFacePanel *history = m_panel->historyPanel();
    // Setting the text starts the search, and its rows arrive later, so the row count is polled.
    history->searchBox()->lineEdit()->setText(QStringLiteral("涨停"));
    HistoryChatRecordView *view = history->textView();
    QTRY_COMPARE_WITH_TIMEOUT(view->model()->rowCount(), 3, kEventTimeoutMs);

    // Opening the conversation sends a page request of its own. It is waited for and counted here,
    // so that the click is measured by the one request it adds.
    const int before = requests(20002, 1).size();
    QVERIFY(before >= 1);
    // Rows are newest first: row 1 is message 71.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(1, 0)).center());
    const QStringList sent = requests(20002, before + 1);
    QCOMPARE(sent.size(), before + 1);
    // The new page must belong to the peer and start at the clicked message's svrmsgid.
    QVERIFY2(sent.last().contains(QStringLiteral("requid: %1 start: 71").arg(kFull)), qPrintable(sent.last()));
    QVERIFY(history->isVisible());
}

void tst_ChatPanel::relaysSentSignal()
{
    m_panel->slotChangeUserId(kFull, 1);
    QSignalSpy sent(m_panel, &ChatPanel::signalSendMsgSuccess);
    // Emitted by hand, with no message sent: only the passing on of uid and role through the panel
    // is under test.
    emit m_panel->sessionWidget()->signalSendMsgSuccess(kFull, 1);
    QCOMPARE(sent.count(), 1);
    QCOMPARE(sent.first().at(0).toULongLong(), qulonglong(kFull));
    QCOMPARE(sent.first().at(1).toInt(), 1);
}

QTEST_MAIN(tst_ChatPanel)
#include "tst_chatpanel.moc"
