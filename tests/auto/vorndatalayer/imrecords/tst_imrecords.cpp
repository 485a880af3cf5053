/*
 * Pins the values that chat records hold before anything fills them, and checks that copying a
 * reply separates it from its source. Most number fields start at the largest value of their type,
 * which marks them as not set and leaves 0 free as a real value. The exceptions, such as 0, -1 or
 * one-character texts, are pinned as well. Each test builds its own records, so the tests share no
 * state and may run in any order.
 */
#include "immsgmanager/imhistoryrecords.h"
#include "immsgmanager/imrecords.h"
#include "immsgmanager/messagedef.h"

#include <QtTest>

#include <limits>

class tst_IMRecords : public QObject
{
    Q_OBJECT

private slots:
    void customerDefaultsAreNotSet();
    void msgDataDefaultsAreNotSet();
    void messageDefaults();
    void loginStateDefaultsOnline();
    void copiesAreDeep();
};

void tst_IMRecords::customerDefaultsAreNotSet()
{
    const Customer customer;
    QCOMPARE(customer.valid, 0xFFFFFFFFu);
    QCOMPARE(customer.product_id, 0xFFFFFFFFu);
    QCOMPARE(customer.service_start_time, 0xFFFFFFFFu);
    QCOMPARE(customer.service_end_time, 0xFFFFFFFFu);
    // The largest finite double is the marker here. Summing or formatting the field without
    // testing for it first would give a huge amount.
    QCOMPARE(customer.assets, 1.7976931348623157e308);
    QCOMPARE(customer.real_assets, 1.7976931348623157e308);
    // Texts have no marker of their own: an empty string is all that shows a missing one.
    QVERIFY(customer.remark.empty() && customer.age.empty() && customer.shares_age.empty());
    QVERIFY(customer.product_name.empty() && customer.group_name.empty());
    QVERIFY(customer.labels.isEmpty());

    const LabelInfo label;
    QCOMPARE(label.lable_id, std::numeric_limits<quint64>::max());
    QCOMPARE(label.lable_type, 0xFFFFFFFFu);
}

void tst_IMRecords::msgDataDefaultsAreNotSet()
{
    const MsgData data;
    QCOMPARE(data.version, 0xFFFFFFFFu);
    // Signed fields use the largest positive value and not -1, so the marker depends on
    // signedness: svrmsgid and fromuid are both 64 bits wide but have different ones.
    QCOMPARE(data.svr_msg_type, 0x7FFFFFFF);
    QCOMPARE(data.cli_msg_type, 0x7FFFFFFF);
    QCOMPARE(data.climsgid, Q_INT64_C(0x7FFFFFFFFFFFFFFF));
    QCOMPARE(data.svrmsgid, Q_INT64_C(0x7FFFFFFFFFFFFFFF));
    QCOMPARE(data.fromuid, Q_UINT64_C(0xFFFFFFFFFFFFFFFF));
    QCOMPARE(data.msgtime, 0xFFFFFFFFu);
    QCOMPARE(data.status, 0x7FFFFFFF);

    const ProcessMsgRequest request;
    QCOMPARE(request.is_edit, 0xFFFFFFFFu);
    QCOMPARE(request.reply_msgid, Q_INT64_C(0x7FFFFFFFFFFFFFFF));

    const GetUnreadConversationResponse unread;
    // An unfilled response already reads as success, so the unread count has to be tested against
    // its marker separately.
    QCOMPARE(unread.err_code, 0);
    QCOMPARE(unread.all_unread_count, 0xFFFFFFFFu);

    const MsgNotice notice;
    QCOMPARE(notice.is_msg_edit, 0xFFFFFFFFu);
    QCOMPARE(notice.type, 0);
}

void tst_IMRecords::messageDefaults()
{
    const MessageDef::Message message;
    QCOMPARE(message.svrmsgid, Q_INT64_C(0x7FFFFFFFFFFFFFFF));
    QCOMPARE(message.msgtime, 0xFFFFFFFFu);
    // Unlike MsgData, whose status starts at 0x7FFFFFFF, this record starts at 0.
    QCOMPARE(message.status, 0);
    QCOMPARE(message.svrTypeFlag, 0);
    // The three file texts start as different control characters, so an untouched field can be
    // told from an empty one and from the other two.
    QCOMPARE(message.content.file.displayName, QString(QChar(0x0001)));
    QCOMPARE(message.content.file.localUrl, QString(QChar(0x0002)));
    QCOMPARE(message.content.file.remoteUrl, QString(QChar(0x0003)));
    QCOMPARE(message.content.file.fileLength, qint64(-1));
    QCOMPARE(message.content.video.heigh, -1);
    QCOMPARE(message.content.image.width, -1);
    QCOMPARE(message.content.voice.duration, -1);
    QVERIFY(message.content.text.isEmpty());

    const SessionItem session;
    QVERIFY(!session.topflag);
    QCOMPARE(session.uid, quint64(0));
    QVERIFY(!RspCacheMessage().pageFull);
}

void tst_IMRecords::loginStateDefaultsOnline()
{
    const UserLoginState state;
    // Online is assumed until something else is stored, even while the login time is still not
    // set.
    QVERIFY(state.pc_online);
    QCOMPARE(state.pc_login_time, 0xFFFFFFFFu);
}

void tst_IMRecords::copiesAreDeep()
{
    GetAllCustomersResponse original;
    original.customers.resize(1);
    original.customers[0].labels.resize(1);
    original.customers[0].labels[0].lable_info = "vip";

    GetAllCustomersResponse copy = original;
    // The write goes two containers deep. If either level were shared without detaching, the
    // original would read "changed" too.
    copy.customers[0].labels[0].lable_info = "changed";
    QCOMPARE(original.customers[0].labels[0].lable_info, std::string("vip"));
}

QTEST_GUILESS_MAIN(tst_IMRecords)
#include "tst_imrecords.moc"
