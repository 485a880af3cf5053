/*
 * Pins the contents of two lookup tables, block code to chain name and chain name to id, by
 * fetching each as a QMap and comparing entries, sizes and key order. The data-driven slots check
 * single lookups; the others check how the two tables fit together, how ids are spelled and that
 * several threads can read at once. The tests share no state of their own, so their order does not
 * matter.
 */
#include "indchain/vornindchaintable.h"

#include <QSet>
#include <QtTest>
#include <thread>
#include <vector>

class tst_VornIndChainTable : public QObject
{
    Q_OBJECT

private slots:
    void blockCodeToChainName_data();
    void blockCodeToChainName();
    void chainNameToId_data();
    void chainNameToId();
    void tableSizesAndOrder();
    void everyChainButOneHasAnId();
    void idsAreLowercaseAsciiWords();
    void concurrentReadersAfterFirstUse();
};

void tst_VornIndChainTable::blockCodeToChainName_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("known");
    QTest::addColumn<QString>("chain");

    QTest::newRow("first") << "BK0433" << true << QStringLiteral("农林牧渔");
    QTest::newRow("5G") << "BK0714" << true << QStringLiteral("5G");
    QTest::newRow("medical") << "BK0727" << true << QStringLiteral("医疗生物");
    QTest::newRow("last") << "BK0917" << true << QStringLiteral("半导体");
    // QMap::value() answers a null QString for an absent key, so the rows that must not be found
    // expect QString(). The lower-case row pins that codes match by exact case.
    QTest::newRow("unknown") << "BK0001" << false << QString();
    QTest::newRow("lower case") << "bk0433" << false << QString();
    QTest::newRow("empty") << "" << false << QString();
}

void tst_VornIndChainTable::blockCodeToChainName()
{
    QFETCH(QString, code);
    QFETCH(bool, known);
    QFETCH(QString, chain);

    const QMap<QString, QString> table = VornIndChainTable::getBlockCodeIndChainNameMap();
    // Presence is tested separately because value() alone cannot tell an absent code from one
    // stored with an empty name.
    QCOMPARE(table.contains(code), known);
    QCOMPARE(table.value(code), chain);
}

void tst_VornIndChainTable::chainNameToId_data()
{
    QTest::addColumn<QString>("chain");
    QTest::addColumn<QString>("id");

    QTest::newRow("first") << QStringLiteral("军工") << "military";
    QTest::newRow("digits") << QStringLiteral("3D打印") << "3d_print";
    // Ids are compared letter for letter: changing this spelling in the table would fail the row.
    QTest::newRow("spelling kept") << QStringLiteral("飞机制造") << "aircraft_manufactur";
    QTest::newRow("spelling kept 2") << QStringLiteral("网络安全") << "internet_sercurity";
    QTest::newRow("latin name") << QStringLiteral("PPP") << "ppp";
    QTest::newRow("one character") << QStringLiteral("膜") << "membrane";
    QTest::newRow("medicine") << QStringLiteral("医药生物") << "medical_biology";
    QTest::newRow("last") << QStringLiteral("钢铁") << "steel";
    QTest::newRow("block chain name lacks id") << QStringLiteral("医疗生物") << QString();
}

void tst_VornIndChainTable::chainNameToId()
{
    QFETCH(QString, chain);
    QFETCH(QString, id);
    const QMap<QString, QString> table = VornIndChainTable::getNameIdMap();
    QCOMPARE(table.value(chain), id);
    // An empty expected id doubles as the mark for a name that must be absent.
    QCOMPARE(table.contains(chain), !id.isEmpty());
}

void tst_VornIndChainTable::tableSizesAndOrder()
{
    const QMap<QString, QString> blocks = VornIndChainTable::getBlockCodeIndChainNameMap();
    const QMap<QString, QString> ids = VornIndChainTable::getNameIdMap();
    QCOMPARE(blocks.size(), 13);
    QCOMPARE(ids.size(), 93);
    QCOMPARE(blocks.firstKey(), QStringLiteral("BK0433"));
    QCOMPARE(blocks.lastKey(), QStringLiteral("BK0917"));
    QStringList keys = ids.keys();
    QStringList sorted = keys;
    std::sort(sorted.begin(), sorted.end());
    QCOMPARE(keys, sorted);
    // With 93 distinct values under 93 keys, no id serves two names.
    QCOMPARE(QSet<QString>(ids.cbegin(), ids.cend()).size(), 93);
}

void tst_VornIndChainTable::everyChainButOneHasAnId()
{
    const QMap<QString, QString> blocks = VornIndChainTable::getBlockCodeIndChainNameMap();
    const QMap<QString, QString> ids = VornIndChainTable::getNameIdMap();
    QStringList withoutId;
    for (const QString &chain : blocks) {
        if (!ids.contains(chain))
            withoutId.append(chain);
    }
    QCOMPARE(withoutId, QStringList{QStringLiteral("医疗生物")});
    QCOMPARE(ids.value(blocks.value(QStringLiteral("BK0493"))), QStringLiteral("new_energy_vehicles"));
    QCOMPARE(ids.value(blocks.value(QStringLiteral("BK0655"))), QStringLiteral("internet_sercurity"));
}

void tst_VornIndChainTable::idsAreLowercaseAsciiWords()
{
    const QRegularExpression word(QStringLiteral("^[a-z0-9_]+$"));
    for (const QString &id : VornIndChainTable::getNameIdMap())
        QVERIFY2(word.match(id).hasMatch(), qPrintable(id));
}

void tst_VornIndChainTable::concurrentReadersAfterFirstUse()
{
    // This first call finishes before a thread starts, so the threads test reading after first
    // use, not racing first calls.
    const QMap<QString, QString> expected = VornIndChainTable::getNameIdMap();
    std::vector<std::thread> readers;
    // Counted rather than asserted in the threads, where a QtTest macro would return from the
    // lambda only. The counter is atomic because four threads may raise it.
    std::atomic<int> mismatches{0};
    for (int i = 0; i < 4; ++i) {
        readers.emplace_back([&] {
            for (int round = 0; round < 200; ++round) {
                if (VornIndChainTable::getNameIdMap() != expected)
                    ++mismatches;
            }
        });
    }
    // Joining comes before the count is read and before the captured locals go; destroying a
    // joinable std::thread ends the program.
    for (std::thread &reader : readers)
        reader.join();
    QCOMPARE(mismatches.load(), 0);
}

QTEST_GUILESS_MAIN(tst_VornIndChainTable)
#include "tst_vornindchaintable.moc"
