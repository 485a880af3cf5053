// Chat list records: defaults, role numbers and the conversation order.

#include "records/innercustomer.h"
#include "records/itemroles.h"
#include "records/useritem.h"

#include <QRandomGenerator>
#include <QtTest>

#include <algorithm>

using Imx::UserItem;

namespace {

// Pins the default field values of the chat list records, the numbers of the item roles and the
// order in which conversations sort. Rows for the order tests come from item(), which sets just
// time, pin and uid and leaves the rest at the defaults. One test sorts small fixed lists with
// conversationOrderLess; another checks over random rows that the same function is a valid sort
// criterion. In both, the time 0xFFFFFFFF stands for an unknown time.
UserItem item(quint32 time, bool top = false, quint64 uid = 1)
{
    UserItem row;
    row.msgTime = time;
    row.topFlag = top;
    row.uid = uid;
    return row;
}

} // namespace

class TstChatListRecords : public QObject
{
    Q_OBJECT

private slots:
    void defaults();
    void roleNumbers_data();
    void roleNumbers();
    void order_data();
    void order();
    void orderIsStrictWeak();
};

void TstChatListRecords::defaults()
{
    const UserItem row;
    QCOMPARE(row.unreadCount, 0);
    QCOMPARE(row.uid, ~quint64(0));
    // The default is the value the order tests treat as an unknown time, so a row that never got a
    // time sorts behind dated rows with the same pin state.
    QCOMPARE(row.msgTime, 0xFFFFFFFFu);
    QCOMPARE(row.msgDirection, 0x7FFFFFFF);
    QCOMPARE(row.role, 0u);
    QCOMPARE(row.valid, -1);
    QVERIFY(!row.topFlag);

    const Imx::InnerCustomer contact;
    QCOMPARE(contact.customer.valid, 0xFFFFFFFFu);
    QCOMPARE(contact.customer.product_id, 0xFFFFFFFFu);
    // Unset assets are the largest double, not 0, so code that shows or sums them has to check for
    // this value first.
    QCOMPARE(contact.customer.assets, std::numeric_limits<double>::max());
    QCOMPARE(contact.firstChatTime, 0xFFFFFFFFu);
    QCOMPARE(contact.role, -1);
    // The lookup goes by name at run time and gives UnknownType when nothing was registered. The
    // name has to be "InnerCustomer", without the namespace.
    QVERIFY(QMetaType::type("InnerCustomer") != QMetaType::UnknownType);
}

// Each number is written out, so an enumerator inserted in the middle, which would shift the later
// ones, fails here. The numbers lie above Qt::UserRole (256) and so do not collide with Qt's own
// roles. 361 and 377 have no row in this table.
void TstChatListRecords::roleNumbers_data()
{
    QTest::addColumn<int>("role");
    QTest::addColumn<int>("number");

    QTest::newRow("cell value") << int(Imx::CellValueRole) << 258;
    QTest::newRow("row") << int(Imx::RowRole) << 357;
    QTest::newRow("unread") << int(Imx::UnreadCountRole) << 358;
    QTest::newRow("checked") << int(Imx::CheckedRole) << 359;
    QTest::newRow("head") << int(Imx::HeadIconRole) << 360;
    QTest::newRow("name") << int(Imx::DisplayNameRole) << 362;
    QTest::newRow("uid") << int(Imx::UidRole) << 363;
    QTest::newRow("last msg") << int(Imx::LastMsgRole) << 364;
    QTest::newRow("time") << int(Imx::MsgTimeRole) << 365;
    QTest::newRow("direction") << int(Imx::MsgDirectionRole) << 366;
    QTest::newRow("role code") << int(Imx::RoleCodeRole) << 367;
    QTest::newRow("assets") << int(Imx::AssetsRole) << 368;
    QTest::newRow("real assets") << int(Imx::RealAssetsRole) << 369;
    QTest::newRow("shares age") << int(Imx::SharesAgeRole) << 370;
    QTest::newRow("age") << int(Imx::AgeRole) << 371;
    QTest::newRow("first chat") << int(Imx::FirstChatTimeRole) << 372;
    QTest::newRow("last chat") << int(Imx::LastChatTimeRole) << 373;
    QTest::newRow("dash") << int(Imx::DashRole) << 374;
    QTest::newRow("online") << int(Imx::OnlineRole) << 375;
    QTest::newRow("tag checked") << int(Imx::TagCheckedRole) << 376;
    QTest::newRow("tag name") << int(Imx::TagNameRole) << 378;
    QTest::newRow("product name") << int(Imx::ProductNameRole) << 379;
    QTest::newRow("group text") << int(Imx::GroupTextRole) << 380;
    QTest::newRow("product id") << int(Imx::ProductIdRole) << 381;
    QTest::newRow("customer uid") << int(Imx::CustomerUidRole) << 382;
    QTest::newRow("current uid") << int(Imx::CurrentUidRole) << 383;
    QTest::newRow("current role code") << int(Imx::CurrentRoleCodeRole) << 384;
}

void TstChatListRecords::roleNumbers()
{
    QFETCH(int, role);
    QFETCH(int, number);
    QCOMPARE(role, number);
}

void TstChatListRecords::order_data()
{
    QTest::addColumn<QVector<quint32>>("times");
    QTest::addColumn<QVector<bool>>("tops");
    // Uids are the input positions counted from 1, so {2, 3, 1} means that the second input row
    // comes first and the first one last.
    QTest::addColumn<QVector<quint64>>("sortedUids");

    QTest::newRow("newest first") << QVector<quint32>{10, 30, 20} << QVector<bool>{false, false, false}
                                  << QVector<quint64>{2, 3, 1};
    // As a plain number 0xFFFFFFFF would be the newest time. It must still come last, even after
    // time 0, which counts as a known time.
    QTest::newRow("unknown time last") << QVector<quint32>{0xFFFFFFFFu, 5, 0} << QVector<bool>{false, false, false}
                                       << QVector<quint64>{2, 3, 1};
    // The pin outweighs the time: the pinned row at 50 precedes the unpinned one at 100, and so
    // does a pinned row with no known time.
    QTest::newRow("pinned older before unpinned newer")
        << QVector<quint32>{100, 50, 0xFFFFFFFFu} << QVector<bool>{false, true, true} << QVector<quint64>{2, 3, 1};
}

void TstChatListRecords::order()
{
    QFETCH(QVector<quint32>, times);
    QFETCH(QVector<bool>, tops);
    QFETCH(QVector<quint64>, sortedUids);

    QVector<UserItem> rows;
    for (int i = 0; i < times.size(); ++i)
        rows.append(item(times.at(i), tops.at(i), quint64(i + 1)));
    std::sort(rows.begin(), rows.end(), Imx::conversationOrderLess);
    QVector<quint64> uids;
    for (const UserItem &row : rows)
        uids.append(row.uid);
    QCOMPARE(uids, sortedUids);
}

// std::sort has undefined behaviour if its comparison is not a strict weak ordering. The loops
// check the conditions for all pairs and triples of 60 rows: no row before itself, no two rows
// before each other, and both "before" and "tied" carrying over from a to c.
void TstChatListRecords::orderIsStrictWeak()
{
    // Few distinct keys so that ties, unknown times and pins meet often.
    QRandomGenerator random(20261218);
    // 0xFFFFFFFE is the largest known time and sits right next to the unknown value, so an
    // off-by-one in that check would show.
    const quint32 times[] = {0, 1, 2, 1000, 0xFFFFFFFEu, 0xFFFFFFFFu};
    QVector<UserItem> rows;
    for (int i = 0; i < 60; ++i)
        rows.append(item(times[random.bounded(6)], random.bounded(2) == 1, quint64(i)));
    const auto less = Imx::conversationOrderLess;
    // Two rows are tied when neither sorts before the other; they need not be equal, as their uids
    // differ.
    const auto equiv = [&](const UserItem &a, const UserItem &b) { return !less(a, b) && !less(b, a); };
    for (const UserItem &a : rows) {
        QVERIFY(!less(a, a));
        for (const UserItem &b : rows) {
            if (less(a, b))
                QVERIFY(!less(b, a));
            for (const UserItem &c : rows) {
                if (less(a, b) && less(b, c))
                    QVERIFY(less(a, c));
                // This is the condition that special values break easily. If an unknown time were
                // tied with every other time, 1 would tie with unknown and unknown with 2, yet 1
                // and 2 are not tied.
                if (equiv(a, b) && equiv(b, c))
                    QVERIFY(equiv(a, c));
            }
        }
    }
    std::sort(rows.begin(), rows.end(), less);
    QVERIFY(std::is_sorted(rows.begin(), rows.end(), less));
    // Within the unpinned rows, a row without a time never precedes one with a time.
    const auto firstUnpinned = std::find_if(rows.begin(), rows.end(), [](const UserItem &r) { return !r.topFlag; });
    QVERIFY(std::all_of(rows.begin(), firstUnpinned, [](const UserItem &r) { return r.topFlag; }));
    // Holds if, from the first unpinned row on, all known times come before all unknown ones.
    QVERIFY(std::is_partitioned(firstUnpinned, rows.end(),
                                [](const UserItem &r) { return r.msgTime != 0xFFFFFFFFu; }));
}

QTEST_GUILESS_MAIN(TstChatListRecords)
#include "tst_chatlistrecords.moc"
