// The test seam of the chat request manager: requests are recorded as the
// wire message they would carry (checked with protoc), held without a
// connection, and answered or pushed from the test.
#include "immsgmanager/immsgmanager.h"

#include <QProcess>
#include <QtTest>

namespace {

// Milliseconds of event loop time given to a failure or reply that must not come. Raising it makes
// that check stricter and the run slower.
constexpr int kQuietMs = 300;

// What protoc makes of the recorded bytes.
QString protocDecode(const QString &type, const QByteArray &body)
{
    QProcess protoc;
    protoc.start(QStringLiteral("protoc"),
                 {QStringLiteral("--proto_path=" VORN_SOURCE_DIR "/shell/vorndatalayer/improto"),
                  QStringLiteral("--proto_path=" VORN_SOURCE_DIR "/shell/vorndatalayer/proto"),
                  QStringLiteral("--decode=") + type, QStringLiteral("im_user.proto")});
    // The returned text matches no expected decoding, so a machine without protoc fails at the
    // caller's comparison with a readable reason.
    if (!protoc.waitForStarted())
        return QStringLiteral("protoc did not start");
    protoc.write(body);
    // protoc reads its input to the end before it decodes. Without this close it would keep
    // waiting for more bytes, and waitForFinished() would run into its timeout.
    protoc.closeWriteChannel();
    protoc.waitForFinished();
    // protoc prints one field per line. simplified() turns the line breaks into single spaces, so
    // two fields compare as "start: 200 count: 100".
    return QString::fromUtf8(protoc.readAllStandardOutput()).simplified();
}

} // namespace

class tst_IMMsgTestSeam : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void recordsHoldsAndAnswers();
    void injectedReplyMustMatchAPendingRequestOfItsKind();
    void injectedPushesReachListeners();
    void withoutRecorderUnsentRequestsFail();
};

void tst_IMMsgTestSeam::cleanup()
{
    // The manager is one instance shared by the whole run, and a recorder may capture a local of
    // the test that set it. Qt Test calls this after each test function, so the next one starts
    // without a recorder.
    IMMsgManager::instance()->setRequestRecorderForTest(nullptr);
}

void tst_IMMsgTestSeam::recordsHoldsAndAnswers()
{
    IMMsgManager *manager = IMMsgManager::instance();
    QList<IMMsgManager::TestRequest> recorded;
    manager->setRequestRecorderForTest([&recorded](const IMMsgManager::TestRequest &r) { recorded << r; });

    QList<QPair<unsigned int, GetAllCustomersResponse>> replies;
    GetAllCustomersRequest request;
    request.start = 200;
    request.count = 100;
    const unsigned int id = manager->sendGetAllCustomersRequest(
        request, [&replies](unsigned int id, const GetAllCustomersResponse &r) { replies.append({id, r}); });
    // No event loop runs between the send and this check, so the recorder has to be called inside
    // the send itself.
    QCOMPARE(recorded.size(), 1);
    QCOMPARE(recorded.at(0).id, id);
    QCOMPARE(recorded.at(0).cmd, 21003);
    QCOMPARE(recorded.at(0).text, QStringLiteral("start: 200 count: 100"));
    QCOMPARE(protocDecode(QStringLiteral("QuoteProto.GetAllCustomersRequest"), recorded.at(0).body),
             QStringLiteral("start: 200 count: 100"));

    // Held: no not-sent failure without a connection, and not taken for
    // a request on the link either.
    QTest::qWait(kQuietMs);
    QVERIFY(replies.isEmpty());
    QVERIFY(manager->isPendingForTest(id));
    QVERIFY(!manager->isWritten(id));

    GetAllCustomersResponse reply;
    // Only the last of three customers gets a uid, so the checks below show that the list arrives
    // whole and in order.
    reply.customers.resize(3);
    reply.customers[2].userinfo.uid = 77;
    // The callback runs before the injection returns, because the reply count is compared right
    // after it without a wait.
    QVERIFY(manager->injectReplyForTest(id, reply));
    QCOMPARE(replies.size(), 1);
    QCOMPARE(replies.at(0).first, id);
    QCOMPARE(replies.at(0).second.customers.size(), 3);
    QCOMPARE(replies.at(0).second.customers.at(2).userinfo.uid, quint64(77));
    QVERIFY(!manager->isPendingForTest(id));
    QVERIFY(!manager->injectReplyForTest(id, reply)); // once only
    QCOMPARE(replies.size(), 1);
}

void tst_IMMsgTestSeam::injectedReplyMustMatchAPendingRequestOfItsKind()
{
    IMMsgManager *manager = IMMsgManager::instance();
    // The recorder ignores what it gets but must be set: it is what keeps the request pending
    // without a connection.
    manager->setRequestRecorderForTest([](const IMMsgManager::TestRequest &) {});
    int calls = 0;
    const unsigned int id = manager->sendGetStaffIdentityRequest(
        GetStaffIdentityRequest(), [&calls](unsigned int, const GetStaffIdentityResponse &) { ++calls; });
    // First the right id with another reply type, then the right type with an id that is not
    // pending. Both are refused, and the callback does not run.
    QVERIFY(!manager->injectReplyForTest(id, GetAllStaffResponse()));
    QVERIFY(!manager->injectReplyForTest(id + 1, GetStaffIdentityResponse()));
    QCOMPARE(calls, 0);

    // After the cancel even the matching type is refused for this id.
    manager->cancleReq(id);
    QVERIFY(!manager->injectReplyForTest(id, GetStaffIdentityResponse()));
    QCOMPARE(calls, 0);
}

void tst_IMMsgTestSeam::injectedPushesReachListeners()
{
    IMMsgManager *manager = IMMsgManager::instance();
    QStringList heard;
    MsgNoticeCallbackWrap notice;
    notice.callback = [&heard](unsigned int id, const MsgNotice &n) {
        heard << QStringLiteral("notice %1 %2 %3").arg(id).arg(n.fromuid).arg(n.type);
    };
    MsgReadedNoticeCallbackWrap receipt;
    receipt.callback = [&heard](unsigned int id, const MsgReadedNotice &n) {
        heard << QStringLiteral("read %1 %2 %3").arg(id).arg(n.suid).arg(n.msgid);
    };
    // Counted relative to the start, since the shared manager may already have listeners. Two are
    // added below but the count rises by one, so it does not cover both kinds.
    const int listenersBefore = manager->msgListenerCountForTest();
    manager->addMsgNotify(&notice);
    manager->addMsgReadedNotify(&receipt);
    QCOMPARE(manager->msgListenerCountForTest(), listenersBefore + 1);

    MsgNotice n;
    n.fromuid = 5;
    manager->injectMsgNoticeForTest(9, n);
    MsgReadedNotice r;
    r.suid = 6;
    r.msgid = 60;
    manager->injectMsgReadedNoticeForTest(10, r);
    // Both wraps are locals registered by address, so they have to be removed before the function
    // returns. Notice 11 then has to go unheard.
    manager->removeMsgNotify(&notice);
    manager->removeMsgReadedNotify(&receipt);
    manager->injectMsgNoticeForTest(11, n);
    QCOMPARE(heard, (QStringList{QStringLiteral("notice 9 5 0"), QStringLiteral("read 10 6 60")}));
    QCOMPARE(manager->msgListenerCountForTest(), listenersBefore);
}

void tst_IMMsgTestSeam::withoutRecorderUnsentRequestsFail()
{
    IMMsgManager *manager = IMMsgManager::instance();
    QList<int> codes;
    manager->sendGetAllStaffRequest(GetAllStaffRequest(),
                                    [&codes](unsigned int, const GetAllStaffResponse &r) { codes << r.err_code; });
    // The failure comes through the event loop, so the list is polled for up to a minute. It
    // reaches the ordinary reply callback as err_code in an otherwise unanswered response.
    QTRY_COMPARE_WITH_TIMEOUT(codes, QList<int>{IMMsgManager::kErrorNotSent}, 60000);
}

// The guiless main still creates a QCoreApplication, whose event loop the waits above need. The
// moc include has to follow because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(tst_IMMsgTestSeam)
#include "tst_immsgtestseam.moc"
