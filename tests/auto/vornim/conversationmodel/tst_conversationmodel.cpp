// Conversation model: roles, keys "uid,role", and every change a full reset,
// checked by QAbstractItemModelTester.

#include "lists/conversation/conversationmodel.h"
#include "records/itemroles.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

using namespace Imx;

// Checks the conversation model on its own, without a view or a server. Rows are built by row, put
// in through the set and update methods, and read back through roles, with keysOf turning them
// into "uid,role" keys. The two table-driven tests cover what each role returns and how each kind
// of change orders the rows; signal spies make sure a change is one reset and nothing finer. This
// declaration lets the tables carry vectors of rows through QTest's columns.
Q_DECLARE_METATYPE(QVector<Imx::UserItem>)

namespace {

// Derives the display name from the uid, so uid 9 is shown as "peer 9". Fields not set here keep
// UserItem's defaults.
UserItem row(quint64 uid, quint32 role = 0, const QString &preview = QString())
{
    UserItem item;
    item.uid = uid;
    item.role = role;
    item.lastMsg = preview;
    item.displayName = QStringLiteral("peer %1").arg(uid);
    return item;
}

// Builds the keys from what the model serves, not from the items put in, so uid, role code and row
// order are checked together.
QStringList keysOf(const ConversationModel &model)
{
    QStringList keys;
    for (int i = 0; i < model.rowCount(); ++i) {
        const QModelIndex index = model.index(i, 0);
        keys << ConversationModel::keyOf(index.data(UidRole).toULongLong(), index.data(RoleCodeRole).toUInt());
    }
    return keys;
}

} // namespace

// The QtTest slots below share no state: each test makes its own model, so they can be reordered
// freely.
class TstConversationModel : public QObject
{
    Q_OBJECT

private slots:
    void roles_data();
    void roles();
    void changes_data();
    void changes();
    void currentUserNeedsNoReset();
};

// Expected values belong to the second row prepared in roles. An invalid QVariant means the model
// must not serve that role.
void TstConversationModel::roles_data()
{
    QTest::addColumn<int>("role");
    QTest::addColumn<QVariant>("expected");
    // The row number counts from zero, so the second row gives 1.
    QTest::newRow("row") << int(RowRole) << QVariant(1);
    QTest::newRow("unread") << int(UnreadCountRole) << QVariant(7);
    QTest::newRow("head") << int(HeadIconRole) << QVariant(QStringLiteral("/h.png"));
    QTest::newRow("name") << int(DisplayNameRole) << QVariant(QStringLiteral("peer 9"));
    // Wrapped with its exact type because the test also compares types; a plain 9 would be an int.
    QTest::newRow("uid") << int(UidRole) << QVariant::fromValue(quint64(9));
    QTest::newRow("preview") << int(LastMsgRole) << QVariant(QStringLiteral("hi"));
    QTest::newRow("time") << int(MsgTimeRole) << QVariant(uint(1234));
    QTest::newRow("direction") << int(MsgDirectionRole) << QVariant(1);
    QTest::newRow("role code") << int(RoleCodeRole) << QVariant(uint(1));
    QTest::newRow("current uid") << int(CurrentUidRole) << QVariant::fromValue(quint64(9));
    QTest::newRow("current role") << int(CurrentRoleCodeRole) << QVariant(uint(1));
    QTest::newRow("assets not served") << int(AssetsRole) << QVariant();
    QTest::newRow("cell value not served") << int(CellValueRole) << QVariant();
    QTest::newRow("display not served") << int(Qt::DisplayRole) << QVariant();
}

void TstConversationModel::roles()
{
    QFETCH(int, role);
    QFETCH(QVariant, expected);
    ConversationModel model;
    // Placed at index 1, behind another row, so that a model which answers from the first row or
    // returns a zero row number is caught.
    UserItem second = row(9, 1, QStringLiteral("hi"));
    second.unreadCount = 7;
    second.headIcon = QStringLiteral("/h.png");
    second.msgTime = 1234;
    second.msgDirection = 1;
    model.setConversations({row(1), second});
    model.setCurrentUser(9, 1);
    const QVariant value = model.index(1, 0).data(role);
    QCOMPARE(value, expected);
    // Comparing variants may convert between number types, so a matching value alone would let an
    // int pass for a uint. The check is skipped for roles that are not served.
    if (expected.isValid())
        QCOMPARE(value.userType(), expected.userType());
    // There are two rows, so row 5 has no valid index and must give an invalid value.
    QCOMPARE(model.index(5, 0).data(UidRole), QVariant());
}

// Keys and previews run in parallel: entry i of both describes row i after the change. The
// operation name picks the model method called in changes.
void TstConversationModel::changes_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QVector<UserItem>>("items");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QStringList>("previews");

    // Start: 1,0 "a"; 2,0 "b"; 2,1 "c".
    QTest::newRow("set replaces all") << "set" << QVector<UserItem>{row(5, 0, "x")} << QStringList{"5,0"}
                                      << QStringList{"x"};
    // Key 2,1 exists, so its preview is replaced and the row stays third.
    QTest::newRow("update known key in place")
        << "one" << QVector<UserItem>{row(2, 1, "new")} << QStringList{"1,0", "2,0", "2,1"}
        << QStringList{"a", "b", "new"};
    // Uid 1 is there with role 0 but not with role 1. The whole key counts, so a new row is made
    // and put first.
    QTest::newRow("update same uid other role goes first")
        << "one" << QVector<UserItem>{row(1, 1, "d")} << QStringList{"1,1", "1,0", "2,0", "2,1"}
        << QStringList{"d", "a", "b", "c"};
    // Without a reset the model's own order wins: B and A reach their rows although they come in
    // the other order, 3,0 is dropped for having no row, and 2,1 keeps "c".
    QTest::newRow("update many drops unknown keys")
        << "many" << QVector<UserItem>{row(2, 0, "B"), row(3, 0, "z"), row(1, 0, "A")}
        << QStringList{"1,0", "2,0", "2,1"} << QStringList{"A", "B", "c"};
    // With the reset flag the given items replace the rows, so 3,0 is accepted and the order is
    // theirs.
    QTest::newRow("update many with reset")
        << "reset" << QVector<UserItem>{row(3, 0, "z"), row(1, 0, "A")} << QStringList{"3,0", "1,0"}
        << QStringList{"z", "A"};
    QTest::newRow("set empty") << "set" << QVector<UserItem>{} << QStringList{} << QStringList{};
}

// Starts from the same three rows, applies one operation and checks the signals first and the
// contents after.
void TstConversationModel::changes()
{
    QFETCH(QString, operation);
    QFETCH(QVector<UserItem>, items);
    QFETCH(QStringList, keys);
    QFETCH(QStringList, previews);

    ConversationModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Filled before the spies exist, so the reset it causes is not counted.
    model.setConversations({row(1, 0, "a"), row(2, 0, "b"), row(2, 1, "c")});
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    // The names "many" and "reset" share the last branch and differ in the flag passed on.
    if (operation == "set")
        model.setConversations(items);
    else if (operation == "one")
        model.updateConversation(items.first());
    else
        model.updateConversations(items, operation == "reset");

    // Exactly one reset for every operation, even for an update that touches a single row. A view
    // therefore has to restore its selection and scroll position itself.
    QCOMPARE(resets.count(), 1);
    QCOMPARE(inserts.count(), 0);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(keysOf(model), keys);
    QStringList shown;
    for (int i = 0; i < model.rowCount(); ++i) {
        shown << model.index(i, 0).data(LastMsgRole).toString();
        // Indexing keys by row is in bounds here, because the comparison above has already
        // returned from the test if the sizes differ.
        QCOMPARE(model.rowOfKey(keys.at(i)), i);
    }
    QCOMPARE(shown, previews);
}

// The current user is model-wide and read when a role is asked for, so changing it must not reset
// the model. A caller that wants the rows redrawn has to see to it.
void TstConversationModel::currentUserNeedsNoReset()
{
    ConversationModel model;
    model.setConversations({row(1)});
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    model.setCurrentUser(1, 0);
    QCOMPARE(resets.count(), 0);
    QCOMPARE(model.index(0, 0).data(CurrentUidRole).toULongLong(), quint64(1));
}

// The moc file has to follow, as the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TstConversationModel)
#include "tst_conversationmodel.moc"
