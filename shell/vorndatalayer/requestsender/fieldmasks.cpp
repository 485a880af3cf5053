/*
 * Holds the default field masks per record type, one table for quotes and one for money, and the
 * map from security-kind text to a number. The functions at the end look a key up and fall back to
 * 0, except fixedFieldListMask(), which ignores its argument and returns a constant.
 */
#include "requestsender/fieldmasks.h"

namespace {

constexpr quint64 kAllFields = 0xFFFFFFFFFFFFFFFFull;
// Used both for QuoteRecordStock and for fixedFieldListMask(), so the two ask for the same fields.
constexpr quint64 kStockRecordFields = 0x03074BD801295F73ull;

} // namespace

// Function-local tables: ready for any caller, even another library's static
// initialiser, and built once.
const QHash<int, quint64> &quoteDefaultMasks()
{
    static const QHash<int, quint64> table = {
        {QuoteRecordFull, kAllFields},
        {QuoteRecordCodeName, 0},
        {QuoteRecordStockList, 0x0000404801014111ull},
        {QuoteRecordStock, kStockRecordFields},
        {QuoteRecordBlock, 0x0003D1C839315115ull},
        {QuoteRecordIndex, 0x0000000000010F11ull},
    };
    return table;
}

const QHash<int, quint64> &moneyDefaultMasks()
{
    static const QHash<int, quint64> table = {
        {MoneyRecordCodeName, 0},
        {MoneyRecordFull, 0x0404001000401FFEull},
        {MoneyRecordLeaderMoney, 0x0004001000400102ull},
    };
    return table;
}

const QHash<QString, int> &securityKindMap()
{
    static const QHash<QString, int> table = {
        {QString(), 0},
        {QStringLiteral("A"), 1},
        {QStringLiteral("BK"), 2},
        {QStringLiteral("I"), 3},
    };
    return table;
}

// The signed result keeps the bits: kAllFields comes back as -1, and quoteMask() casts it to
// uint64_t, which makes it all ones again.
qint64 defaultMaskForRecordType(int recordType)
{
    return static_cast<qint64>(quoteDefaultMasks().value(recordType, 0));
}

// Money and quote record types overlap in number: 1 is MoneyRecordFull here but
// QuoteRecordCodeName, with mask 0, in the quote table.
qint64 defaultMoneyMaskForRecordType(int recordType)
{
    return static_cast<qint64>(moneyDefaultMasks().value(recordType, 0));
}

qint64 fixedFieldListMask(const QList<int> &)
{
    return static_cast<qint64>(kStockRecordFields);
}

int securityKindOf(const QString &kind)
{
    return securityKindMap().value(kind, 0);
}
