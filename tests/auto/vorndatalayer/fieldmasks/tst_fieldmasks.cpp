/*
 * Pins the lookup functions that turn a record type into a default field mask and a security kind
 * text into a number. Expected values are written out as literals rather than derived from the
 * tables, so a change of a single bit in a table fails a row here. The lookups share one
 * convention: a key that is not in the table yields 0 instead of an error. The last test looks at
 * the tables themselves.
 */
#include "requestsender/fieldmasks.h"

#include <QtTest>

class tst_FieldMasks : public QObject
{
    Q_OBJECT

private slots:
    void quoteMasks_data();
    void quoteMasks();
    void moneyMasks_data();
    void moneyMasks();
    void fieldListMaskIgnoresTheList_data();
    void fieldListMaskIgnoresTheList();
    void securityKinds_data();
    void securityKinds();
    void tablesHoldOnlyTheirRows();
};

// A result of 0 is ambiguous: type 1 has a row whose mask is 0, and types such as 7, 100 and -1
// give 0 for want of a row.
void tst_FieldMasks::quoteMasks_data()
{
    QTest::addColumn<int>("recordType");
    QTest::addColumn<quint64>("mask");
    QTest::newRow("0 full quote") << 0 << Q_UINT64_C(0xFFFFFFFFFFFFFFFF);
    QTest::newRow("1 code and name") << 1 << Q_UINT64_C(0);
    QTest::newRow("2 stock list") << 2 << Q_UINT64_C(0x0000404801014111);
    QTest::newRow("3 stock") << 3 << Q_UINT64_C(0x03074BD801295F73);
    QTest::newRow("4 plate") << 4 << Q_UINT64_C(0x0003D1C839315115);
    QTest::newRow("5 index") << 5 << Q_UINT64_C(0x0000000000010F11);
    QTest::newRow("7 not in table") << 7 << Q_UINT64_C(0);
    QTest::newRow("100 not in table") << 100 << Q_UINT64_C(0);
    QTest::newRow("-1 not in table") << -1 << Q_UINT64_C(0);
}

void tst_FieldMasks::quoteMasks()
{
    QFETCH(int, recordType);
    QFETCH(quint64, mask);
    // The cast gives both sides the same type, which QCOMPARE needs.
    QCOMPARE(static_cast<quint64>(defaultMaskForRecordType(recordType)), mask);
}

// Type numbers are not interchangeable with those of the quote table: 0 means code and name with
// an empty mask here, but the full quote with all 64 bits set there.
void tst_FieldMasks::moneyMasks_data()
{
    QTest::addColumn<int>("recordType");
    QTest::addColumn<quint64>("mask");
    QTest::newRow("0 code and name") << 0 << Q_UINT64_C(0);
    QTest::newRow("1 full") << 1 << Q_UINT64_C(0x0404001000401FFE);
    QTest::newRow("2 leader money") << 2 << Q_UINT64_C(0x0004001000400102);
    QTest::newRow("3 not in table") << 3 << Q_UINT64_C(0);
    QTest::newRow("100 not in table") << 100 << Q_UINT64_C(0);
}

void tst_FieldMasks::moneyMasks()
{
    QFETCH(int, recordType);
    QFETCH(quint64, mask);
    QCOMPARE(static_cast<quint64>(defaultMoneyMaskForRecordType(recordType)), mask);
}

void tst_FieldMasks::fieldListMaskIgnoresTheList_data()
{
    QTest::addColumn<QList<int>>("fieldIds");
    QTest::newRow("empty") << QList<int>{};
    QTest::newRow("one id") << QList<int>{3};
    QTest::newRow("unknown and repeated ids") << QList<int>{999, 3, 3, -1};
}

void tst_FieldMasks::fieldListMaskIgnoresTheList()
{
    QFETCH(QList<int>, fieldIds);
    // The constant is the mask of quote record type 3, whatever the list holds, even when it is
    // empty.
    QCOMPARE(static_cast<quint64>(fixedFieldListMask(fieldIds)), Q_UINT64_C(0x03074BD801295F73));
}

// Keys match exactly: case, a trailing space and a partial key all lead to 0, as do a null and an
// empty string.
void tst_FieldMasks::securityKinds_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("kind");
    QTest::newRow("empty") << QString() << 0;
    QTest::newRow("empty, not null") << QStringLiteral("") << 0;
    QTest::newRow("A") << QStringLiteral("A") << 1;
    QTest::newRow("BK") << QStringLiteral("BK") << 2;
    QTest::newRow("I") << QStringLiteral("I") << 3;
    QTest::newRow("lower case a") << QStringLiteral("a") << 0;
    QTest::newRow("lower case bk") << QStringLiteral("bk") << 0;
    QTest::newRow("part of a key") << QStringLiteral("B") << 0;
    QTest::newRow("key with a space") << QStringLiteral("A ") << 0;
    QTest::newRow("other text") << QStringLiteral("X") << 0;
}

void tst_FieldMasks::securityKinds()
{
    QFETCH(QString, text);
    QFETCH(int, kind);
    QCOMPARE(securityKindOf(text), kind);
}

void tst_FieldMasks::tablesHoldOnlyTheirRows()
{
    // In a full run this comes after the lookups of 7, 100 and -1, so a lookup that inserted
    // unknown keys into a shared table would show here as a larger size.
    QCOMPARE(quoteDefaultMasks().size(), 6);
    QCOMPARE(moneyDefaultMasks().size(), 3);
    QCOMPARE(securityKindMap().size(), 4);
    QVERIFY(!quoteDefaultMasks().contains(100));
}

QTEST_GUILESS_MAIN(tst_FieldMasks)
#include "tst_fieldmasks.moc"
