// The helpers that read the chat cache: conversation names, last-message
// previews with their read marks, and display messages for the signed-in user.
#include "datamgr/iminnerdatamgr.h"
#include "helpers/imhelpers.h"
#include "immsgmanager/immsgmanager.h"
#include "immsgmanager/imreqmsg.h"
#include "msgbody/msgbodycodec.h"
#include "vorncfg.h"
#include "vornuserdatamgr.h"

#include <QtTest>

using Imx::ImInnerDataMgr;

namespace {

// Fills the process-wide chat cache and message manager once with a signed-in user, two contacts
// and a read receipt, then checks what the display helpers make of that state. No packet processor
// is set; the identity reply and the receipt are injected by hand. The name, preview and message
// tests all depend on what initTestCase left in the singletons, so they mean nothing without it.
// The client edition is part of that shared state too, and previews() sets it for each row before
// asking for the text.
constexpr quint64 kOwn = 31001;
constexpr quint64 kPeer = 31002;
constexpr quint64 kRoleless = 31003;
constexpr int kEditionAdviser = 4;
constexpr int kEditionCustomer = 1;
// The largest int marks a server type that was not set. The voice row uses it and still expects
// the voice label, so an unset server type must not fall through to the old line.
constexpr int kNotSet = std::numeric_limits<int>::max();

// Builds one stored message with the body encoded for cliType. The same content carries both a
// text and a stock code, so one helper serves the plain and the diagnosis rows. The sender follows
// from own: true gives kOwn, false gives kPeer.
MsgData record(int svrType, int cliType, bool own, qint64 svrmsgid)
{
    MsgData r;
    r.svr_msg_type = svrType;
    r.cli_msg_type = cliType;
    r.fromuid = own ? kOwn : kPeer;
    r.svrmsgid = svrmsgid;
    r.msgtime = 1700000000u;
    MessageDef::MessageContent content;
    content.text = QStringLiteral("你好 there");
    content.diagnosis.stockCode = QStringLiteral("600000");
    Imx::encodeMsgBody(content, cliType, &r.msg);
    return r;
}

} // namespace

class tst_CacheHelpers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void displayNames_data();
    void displayNames();
    void previews_data();
    void previews();
    void messagesForTheSignedInUser();
};

void tst_CacheHelpers::initTestCase()
{
    // Held on the heap and deleted when the test object is destroyed, because the singletons keep
    // working under this path after initTestCase returns. A local QTemporaryDir would remove the
    // folder at the end of this function.
    QTemporaryDir *dir = new QTemporaryDir;
    dir->setAutoRemove(true);
    QVERIFY(dir->isValid());
    connect(this, &QObject::destroyed, [dir] { delete dir; });
    VornUserDataMgr::getInstance()->setBaseDir(dir->path());
    VornUserDataMgr::getInstance()->setCurrentUserId(QString::number(kOwn));
    Vorncfg::getInstance()->setClientVersionType(kEditionAdviser);
    IMMsgManager *manager = IMMsgManager::instance();
    manager->setPacketProcessor(nullptr);
    manager->requestSender()->setUserId(kOwn);
    manager->initialization(dir->path() + QStringLiteral("/user"));
    unsigned int selfRequest = 0;
    manager->setRequestRecorderForTest([&selfRequest](const IMMsgManager::TestRequest &r) {
        if (r.cmd == 21009)
            selfRequest = r.id;
    });

    ImInnerDataMgr *cache = ImInnerDataMgr::instance();
    cache->netIoReady(true);
    GetStaffIdentityResponse self;
    self.staff.userinfo.uid = kOwn;
    // The reply is matched by request id, so it must carry the id caught from command 21009. The
    // comparison after it confirms that the identity reached the cache, which the own/peer
    // decisions in the other tests rest on.
    QVERIFY(manager->injectReplyForTest(selfRequest, self));
    QCOMPARE(cache->getSelfInfo().userinfo.uid, kOwn);

    // setMailList takes the contacts both as a list and keyed by uid; the loop below fills the two
    // from the same objects so that they agree.
    QVector<Imx::InnerCustomer> vec;
    QMap<quint64, Imx::InnerCustomer> map;
    Imx::InnerCustomer peer;
    peer.customer.userinfo.uid = kPeer;
    peer.roleName = "客服";
    // Has a uid but no role text, which makes it a known contact whose display name is the plain
    // name.
    Imx::InnerCustomer roleless;
    roleless.customer.userinfo.uid = kRoleless;
    for (const auto &c : {peer, roleless}) {
        vec << c;
        map.insert(c.customer.userinfo.uid, c);
    }
    cache->setMailList(vec, map);
    // The peer has read up to message 500.
    MsgReadedNotice receipt;
    // With the mark at 500 for kPeer, own message 500 counts as read and 501 as unread, which is
    // the boundary the preview rows test.
    receipt.suid = kPeer;
    receipt.msgid = 500;
    manager->injectMsgReadedNoticeForTest(1, receipt);
}

void tst_CacheHelpers::cleanupTestCase()
{
    ImInnerDataMgr::instance()->netIoReady(false);
    IMMsgManager::instance()->setRequestRecorderForTest(nullptr);
}

void tst_CacheHelpers::displayNames_data()
{
    QTest::addColumn<quint64>("uid");
    QTest::addColumn<unsigned int>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown");
    QTest::newRow("role text and name") << kPeer << 0u << "Ann" << QStringLiteral("客服-Ann");
    // With an empty name the role text stands alone, without the joining dash. The kind here is
    // the largest unsigned value, so only kind 1 among the kinds tested leaves the role text out.
    QTest::newRow("role text alone") << kPeer << 0xFFFFFFFFu << "" << QStringLiteral("客服");
    // Same uid and name as the first row; kind 1 alone turns "客服-Ann" into "Ann".
    QTest::newRow("diagnosis conversation") << kPeer << 1u << "Ann" << QStringLiteral("Ann");
    QTest::newRow("no role text") << kRoleless << 0u << "Bo" << QStringLiteral("Bo");
    // Uid 5 was never put into the mail list, so there is no role text to look up and the name
    // comes back unchanged.
    QTest::newRow("no contact") << quint64(5) << 0u << "Cy" << QStringLiteral("Cy");
}

void tst_CacheHelpers::displayNames()
{
    QFETCH(quint64, uid);
    QFETCH(unsigned int, kind);
    QFETCH(QString, name);
    QFETCH(QString, shown);
    QCOMPARE(makeConversationDisplayName(uid, kind, name), shown);
}

void tst_CacheHelpers::previews_data()
{
    QTest::addColumn<int>("edition");
    QTest::addColumn<int>("svrType");
    QTest::addColumn<int>("cliType");
    QTest::addColumn<bool>("own");
    QTest::addColumn<qint64>("svrmsgid");
    QTest::addColumn<QString>("preview");
    const int a = kEditionAdviser;
    QTest::newRow("own text, not read") << a << 0 << 11 << true << qint64(501) << QStringLiteral("[未读]你好 there");
    // The read mark is inclusive: id 500 equals the mark and is already read, while 501 in the row
    // above is not.
    QTest::newRow("own text, read") << a << 0 << 11 << true << qint64(500) << QStringLiteral("[已读]你好 there");
    QTest::newRow("peer's text") << a << 0 << 11 << false << qint64(501) << QStringLiteral("你好 there");
    // The same message as in the first row; only the edition differs, and the read prefix
    // disappears.
    QTest::newRow("customer side, own text") << kEditionCustomer << 0 << 11 << true << qint64(501) << QStringLiteral("你好 there");
    QTest::newRow("voice, type not set") << a << kNotSet << 12 << false << qint64(1) << QStringLiteral("【语音】");
    QTest::newRow("own image, read") << a << 0 << 13 << true << qint64(2) << QStringLiteral("[已读]【图片】");
    QTest::newRow("video") << a << 0 << 14 << false << qint64(3) << QStringLiteral("【视频】");
    QTest::newRow("file") << a << 0 << 15 << false << qint64(4) << QStringLiteral("【文件】");
    // Client type 16 has no preview of its own, so the line passed in as the third argument is
    // kept.
    QTest::newRow("question keeps the old line") << a << 0 << 16 << false << qint64(5) << QStringLiteral("old line");
    QTest::newRow("own stock analysis") << a << 1 << 1 << true << qint64(900) << QStringLiteral("[未读]【诊股消息 已发送】");
    // Differs from the row above in the client type alone, 11 instead of 1. The fixed report text
    // carries no read prefix, although the message is the user's own.
    QTest::newRow("own diagnosis of another kind") << a << 1 << 11 << true << qint64(900) << QStringLiteral("您有一份诊股报告！");
    QTest::newRow("unknown server type") << a << 2 << 11 << false << qint64(6) << QStringLiteral("old line");
}

void tst_CacheHelpers::previews()
{
    QFETCH(int, edition);
    QFETCH(int, svrType);
    QFETCH(int, cliType);
    QFETCH(bool, own);
    QFETCH(qint64, svrmsgid);
    QFETCH(QString, preview);
    Vorncfg::getInstance()->setClientVersionType(edition);
    // kPeer selects the conversation whose read mark applies, and "old line" is what must come
    // back when the record gives no preview.
    QCOMPARE(makeLastMsgPreview(record(svrType, cliType, own, svrmsgid), kPeer, QStringLiteral("old line")), preview);
    Vorncfg::getInstance()->setClientVersionType(kEditionAdviser);
}

void tst_CacheHelpers::messagesForTheSignedInUser()
{
    // Own, peer's, own: the mix shows that direction is worked out for each record and that the
    // input order is kept.
    const QVector<MsgData> records{record(0, 11, true, 10), record(1, 13, false, 11), record(0, 11, true, 12)};
    const QList<MessageDef::Message> messages = Imx::convertToMessageList(records, kPeer, 1);
    QCOMPARE(messages.size(), 3);
    const QString icons = QCoreApplication::applicationDirPath() + QStringLiteral("/cfg/icon/");
    QCOMPARE(messages.at(0).incoming, 0);
    QCOMPARE(messages.at(0).fromId, qint64(kOwn));
    QCOMPARE(messages.at(0).toId, qint64(kPeer));
    QCOMPARE(messages.at(0).headImg, icons + QStringLiteral("default_profile.png"));
    QCOMPARE(messages.at(0).content.text, QStringLiteral("你好 there"));
    QCOMPARE(messages.at(1).incoming, 1);
    QCOMPARE(messages.at(1).svrTypeFlag, 1);
    // For a received message the two ids swap: the peer becomes the sender and the signed-in user
    // the receiver.
    QCOMPARE(messages.at(1).fromId, qint64(kPeer));
    QCOMPARE(messages.at(1).toId, qint64(kOwn));
    QCOMPARE(messages.at(1).headImg, icons + QStringLiteral("default_zg.png"));
    QCOMPARE(messages.at(2).svrmsgid, qint64(12));
}

QTEST_MAIN(tst_CacheHelpers)
#include "tst_cachehelpers.moc"
