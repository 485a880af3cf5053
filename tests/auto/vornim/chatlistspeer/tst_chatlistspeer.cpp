// Chat lists and the diagnosis page over a real quote connection: the
// Python quote-server peer decodes every request with its own protobuf
// runtime, answers with canned replies and pushes a diagnosis notice.
#include "clientsocket/packctrl.h"
#include "clientsocket/rsasignature.h"
#include "datamgr/iminnerdatamgr.h"
#include "diagnosis/diagnosticstockmodel.h"
#include "diagnosis/diagnosticstockspage.h"
#include "diagnosis/diagnosticstocktreeview.h"
#include "helpers/failurebox.h"
#include "immsgmanager/immsgmanager.h"
#include "immsgmanager/imreqmsg.h"
#include "lists/conversation/conversationlistview.h"
#include "packetprocessor/packetprocessor.h"
#include "chatpeerlink.h"
#include "quotepeerprocess.h"
#include "records/itemroles.h"
#include "threadpool/threadpool.h"
#include "vorncfg.h"
#include "vornuserdatamgr.h"
#include "zgwnd/asexposewnd.h"

#include <QScrollBar>
#include <QtTest>

using namespace Imx;

namespace {

// Runs the conversation list and the diagnosis page against a quote-server process and judges them
// by the request text that the peer decoded. Replies are stored on the peer by command before a
// view is shown, so an answer is ready when the request arrives. Both tests share one connection
// and the cache singleton, and each sets its own contacts first. To keep their traffic apart,
// init() notes how many peer events exist and requests() looks only at later ones.
constexpr int kEventTimeoutMs = 10000;
constexpr int kQuietMs = 500;
constexpr quint64 kOwn = 660031;
constexpr int kEditionAdviser = 4;
// Has to agree with the item height in the style sheet of the list test, because the number of
// visible rows is worked out from it.
constexpr int kRowHeight = 65;

// Pairs a message type with its content in protobuf text format. The package prefix is added here,
// so callers pass the bare name: "GetMsgResponse" becomes "QuoteProto.GetMsgResponse".
QJsonObject reply(const QString &message, const QString &text)
{
    return QJsonObject{{"message", QStringLiteral("QuoteProto.") + message}, {"text", text}};
}

// Gives one message as protobuf text. The time is derived from the id, 1700000030 for id 30, so a
// higher id is also a later message.
QString record(qint64 id, quint64 from)
{
    return QStringLiteral("detail_data { svr_msg_type: 1 cli_msg_type: 1 fromuid: %1 svrmsgid: %2 msgtime: %3 }")
        .arg(from).arg(id).arg(1700000000 + id);
}

// Hands the cache the same contacts as a list and as a map by uid, with nicknames made from the
// uid, such as "c10".
void setContacts(const QList<quint64> &uids)
{
    QVector<InnerCustomer> vec;
    QMap<quint64, InnerCustomer> map;
    for (quint64 uid : uids) {
        InnerCustomer inner;
        inner.customer.userinfo.uid = uid;
        inner.customer.userinfo.nickname = QStringLiteral("c%1").arg(uid).toStdString();
        inner.customer.product_id = 1;
        inner.customer.product_name = "P";
        vec.append(inner);
        map.insert(uid, inner);
    }
    ImInnerDataMgr::instance()->setMailList(vec, map);
}

} // namespace

class tst_ChatListsPeer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void shownListAsksForItsVisibleRows();
    void diagnosisPageRequestsAndPush();

private:
    // The peer's decoding of the requests of `cmd` since the test began.
    QStringList requests(int cmd);

    QTemporaryDir m_dir;
    QuotePeerProcess *m_peer = nullptr;
    PacketProcessor *m_processor = nullptr;
    int m_eventsBefore = 0;
};

void tst_ChatListsPeer::initTestCase()
{
    QVERIFY(m_dir.isValid());
    VornUserDataMgr::getInstance()->setBaseDir(m_dir.path() + QStringLiteral("/base"));
    VornUserDataMgr::getInstance()->setCurrentUserId(QString::number(kOwn));
    ThreadPool::GetInstance()->Init(2);
    Vorncfg::getInstance()->setClientVersionType(kEditionAdviser);
    FailureBox::setTestHook([](const QString &, const QString &) {});

    m_peer = new QuotePeerProcess;
    QVERIFY2(m_peer->start(), qPrintable(m_peer->errorString()));
    // The peer needs the request type for each command in order to turn a frame into text; the
    // expectations in both tests compare that text.
    const QList<QPair<int, QString>> decoded = {{20002, "GetMsgRequest"},
                                                {20003, "SetMsgReadStatusRequest"},
                                                {20008, "GetZG4CustomerRequest"}};
    for (const auto &d : decoded)
        QVERIFY(m_peer->commandAndWait(
            QJsonObject{{"op", "decode"}, {"cmd", d.first}, {"request", "QuoteProto." + d.second}}, kEventTimeoutMs));
    QVERIFY(m_peer->commandAndWait(
        QJsonObject{{"op", "reply"}, {"cmd", 20003}, {"reply", reply("SetMsgReadStatusResponse", "ret { err_code: 0 }")}},
        kEventTimeoutMs));
    QVERIFY(m_peer->commandAndWait(
        QJsonObject{{"op", "reply"}, {"cmd", 20008},
                    {"reply", reply("GetZG4CustomerResponse", "ret { err_code: 0 } unread_count: 0")}},
        kEventTimeoutMs));

    // Comes after the decoders and the standing replies are set up, so that requests sent from the
    // login onward already find them.
    QVERIFY(ChatPeerLink::connectAndLogIn(m_peer, m_processor, kOwn, 3 * kEventTimeoutMs,
                                          m_dir.path() + QStringLiteral("/user")));
}

void tst_ChatListsPeer::init()
{
    // Everything up to this count belongs to the login or to an earlier test.
    m_eventsBefore = m_peer->events().size();
}

void tst_ChatListsPeer::cleanup()
{
    // Let replies still on their way arrive and be dropped.
    QTest::qWait(kQuietMs);
}

void tst_ChatListsPeer::cleanupTestCase()
{
    // The client side goes first, while the peer process it is connected to still runs.
    delete m_processor;
    delete m_peer;
}

// Picks the frames of one command in order of arrival. simplified() folds line breaks and runs of
// blanks into single spaces, which lets a multi-line protobuf text be compared with a one-line
// string.
QStringList tst_ChatListsPeer::requests(int cmd)
{
    QStringList lines;
    const QList<QJsonObject> all = m_peer->events();
    for (int i = m_eventsBefore; i < all.size(); ++i) {
        const QJsonObject e = all.at(i);
        if (e.value("event").toString() == QLatin1String("frame") && e.value("cmd").toInt() == cmd)
            lines << e.value("text").toString().simplified();
    }
    return lines;
}

void tst_ChatListsPeer::shownListAsksForItsVisibleRows()
{
    // Set in the test and not in initTestCase, because the diagnosis test stores a different reply
    // for the same command.
    QVERIFY(m_peer->commandAndWait(
        QJsonObject{{"op", "reply"}, {"cmd", 20002}, {"reply", reply("GetMsgResponse", "ret { err_code: 0 } totalnum: 0")}},
        kEventTimeoutMs));
    setContacts({1, 2, 3, 4, 5, 6});
    QVector<UserItem> rows;
    for (quint64 uid = 1; uid <= 6; ++uid) {
        UserItem row;
        row.uid = uid;
        // Times fall as uids rise, from 1799999999 for uid 1 to 1799999994 for uid 6, so the rows
        // are already newest first.
        row.msgTime = 1800000000u - quint32(uid);
        rows.append(row);
    }
    // A second row for uid 2, told apart by role 1. Its time equals that of uid 1 and it is
    // inserted right behind it, giving the order 1, 2 (diagnosis), 2, 3 and so on.
    UserItem diagnosis;
    diagnosis.uid = 2;
    diagnosis.role = 1;
    diagnosis.msgTime = 1800000000u - 1;
    rows.insert(1, diagnosis);
    ImInnerDataMgr::instance()->setConversationVec(rows);

    ConversationListView view(nullptr, QStringLiteral("peer/conversations"));
    view.setStyleSheet(QStringLiteral("QListView::item { height: 65px; }"));
    // Room for three full rows plus 30 pixels, 225 in all without the frame, so the fourth row is
    // partly visible and must count as on screen.
    view.resize(250, 3 * kRowHeight + 30 + 2 * view.frameWidth());
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.afterActive();
    // The requests of the activation reach the peer first, on the same
    // connection; the last of each command is the one the range asked for.
    QTRY_VERIFY_WITH_TIMEOUT(!requests(20002).isEmpty(), kEventTimeoutMs);
    view.slotCurrentRangeChanged();
    // Quiet once no request came for a while; a list that kept asking
    // would fail here.
    int seen = -1;
    // A round notes the request count and waits; the loop ends when the count did not change
    // meanwhile. Starting from -1 forces at least one round, and 20 rounds of 500 ms bound the
    // wait to about 10 seconds.
    int rounds = 0;
    for (; rounds < 20 && seen != requests(20002).size() + requests(20008).size(); ++rounds) {
        seen = requests(20002).size() + requests(20008).size();
        QTest::qWait(kQuietMs);
    }
    QVERIFY(rounds < 20);
    // Rows on screen: 1, the diagnosis row of 2, 2, and part of 3.
    const QString entry = QStringLiteral("requests { requid: %1 start: 9223372036854775807 end: 0 count: 1 }");
    // Uid 2 fills two of the visible rows but may appear only once in the request. Uid 3 has to be
    // there although its row is cut off.
    QCOMPARE(requests(20002).last(), entry.arg(1) + " " + entry.arg(2) + " " + entry.arg(3));
    QVERIFY(!requests(20008).isEmpty());
    QCOMPARE(requests(20008).last(), QStringLiteral("start: 9223372036854775807 end: 0"));
    view.afterDeactive();
}

void tst_ChatListsPeer::diagnosisPageRequestsAndPush()
{
    setContacts({10, 11});
    ImInnerDataMgr *cache = ImInnerDataMgr::instance();
    // Only uid 10 is listed as having something pending. Uid 11 is a contact but not in this map,
    // so the later check can tell that the pushed notice added it.
    cache->setUnDiagnosticstockUserMap({{10, 1}});
    cache->init();
    // The peer gives this same answer, records 30 and 20, to every request of the command,
    // including the one for the older page.
    QVERIFY(m_peer->commandAndWait(
        QJsonObject{{"op", "reply"}, {"cmd", 20002},
                    {"reply", reply("GetMsgResponse", "ret { err_code: 0 } totalnum: 2 msgdata { requid: 10 "
                                                          + record(30, 10) + " " + record(20, 10) + " }")}},
        kEventTimeoutMs));

    DiagnosticStocksPage page(nullptr, QStringLiteral("peer/diagnosis"));
    page.show();
    page.afterActive();
    QTRY_COMPARE_WITH_TIMEOUT(page.pendingList()->items().size(), 2, kEventTimeoutMs);
    // Emitting the list's signal directly asks for the next page without depending on the scroll
    // bar's real position.
    emit page.pendingList()->signalScrollMaximumValueTrigger(100);
    // The older page's reply starts with the oldest shown record (20): it is
    // dropped, and 30 is new below it.
    QTRY_COMPARE_WITH_TIMEOUT(page.shownRecords().size(), 3, kEventTimeoutMs);
    QTest::qWait(kQuietMs);

    // Requests that carry a count are left out, as they are not the ones that load a page of
    // records.
    const QStringList asked = requests(20002).filter(QStringLiteral("type: 1 status: 2 }"));
    QStringList pageAsks;
    for (const QString &line : asked)
        if (!line.contains(QStringLiteral("count:")))
            pageAsks << line;
    // The first page starts from the largest qint64, the second from 20, the id of the oldest
    // record shown so far. Exactly two requests also means that the page did not ask again by
    // itself.
    QCOMPARE(pageAsks, (QStringList{
                           QStringLiteral("requests { requid: 10 start: 9223372036854775807 end: 0 type: 1 status: 2 }"),
                           QStringLiteral("requests { requid: 10 start: 20 end: 0 type: 1 status: 2 }")}));
    // Showing the records reports them as read up to the newest one, 30, and not one by one.
    QCOMPARE(requests(20003).first(), QStringLiteral("targetuid: 10 device: 4 msgid: 30 type: 1"));

    // A diagnosis notice pushed by the server puts its sender into the tree.
    m_peer->command(QJsonObject{{"op", "send"}, {"cmd", 20006}, {"seq", 0},
                                {"reply", reply("MsgNotice", "svrmsgid: 5 fromuid: 11 touid: 1 type: 1")}});
    const DiagnosticstockModel *tree = page.customerTree()->treeModel();
    // The customers are children of the first top-level row. Uid 10 was there from the start, so a
    // count of 2 means that the sender of the notice has been added.
    QTRY_COMPARE_WITH_TIMEOUT(tree->rowCount(tree->index(0, 0)), 2, kEventTimeoutMs);
    QCOMPARE(tree->index(1, 0, tree->index(0, 0)).data(UidRole).toULongLong(), quint64(11));
    QTest::qWait(kQuietMs);
    // This is the largest quint64, the uid a UserItem has until one is set. Finding it would mean
    // that messages were requested for a row without a user.
    for (const QString &line : requests(20002))
        QVERIFY2(!line.contains(QStringLiteral("requid: 18446744073709551615")), qPrintable(line));
    page.afterDeactive();
    // Matches the init() call at the start of the test, as the cache outlives it.
    cache->uninit();
}

QTEST_MAIN(tst_ChatListsPeer)
#include "tst_chatlistspeer.moc"
