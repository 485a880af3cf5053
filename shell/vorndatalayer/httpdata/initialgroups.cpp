/*
 * Sorts table entries into letter-pair groups by the first initial of each name, adding a "#"
 * group at the end for names that start with a digit. Empty groups are left out, and entries under
 * one letter keep their input order.
 */
#include "initialgroups.h"

#include "pinyin/hchineseconverttopy.h"

#include <QByteArray>
#include <QMap>
#include <QTextCodec>

namespace {

constexpr char kFirstLetter = 'A';
constexpr char kLastLetter = 'Z';
const QString kDigitKey = QStringLiteral("#");

// First pinyin initial in capitals, or 0 when the name spells no letter.
char firstInitial(const QString &name)
{
    static QTextCodec *const gbk = QTextCodec::codecForName("GBK");
    // The converter stops at the first zero byte, as the C string below does.
    const QByteArray encoded = gbk ? gbk->fromUnicode(name) : name.toLatin1();
    char *initials = nullptr;
    const unsigned int count = HChineseConvertToPY::standingInitial(encoded.constData(), initials, -1);
    const char first = count > 0 ? initials[0] : '\0';
    // The buffer is released here, so the initial is copied out first; deleting a null pointer
    // does nothing.
    delete[] initials;
    // Folding case puts 'b' and 'B' under one key: 'b' - 'a' + 'A' is 'B'.
    if (first >= 'a' && first <= 'z')
        return char(first - 'a' + 'A');
    return first;
}

} // namespace

QVector<BlockFormatDataItem> groupByInitials(const QVector<VornData::StockTable> &entries)
{
    QMap<char, QVector<VornData::StockTable>> groups;
    QVector<VornData::StockTable> digits;
    for (const VornData::StockTable &entry : entries) {
        const char initial = firstInitial(entry.name);
        // An entry without an initial appears in no group.
        if (initial == '\0')
            continue;
        if (initial >= '0' && initial <= '9')
            digits.append(entry);
        else
            groups[initial].append(entry);
    }

    QVector<BlockFormatDataItem> result;
    // Runs through A, C, ... Y, giving 13 pairs; Y still passes the test and yields "YZ".
    for (char first = kFirstLetter; first < kLastLetter; first += 2) {
        const char second = char(first + 1);
        BlockFormatDataItem item;
        item.key = QString(QChar::fromLatin1(first)) + QChar::fromLatin1(second);
        // value() gives an empty vector for an absent letter.
        item.stocks = groups.value(first) + groups.value(second);
        if (!item.stocks.isEmpty())
            result.append(item);
    }
    if (!digits.isEmpty())
        result.append(BlockFormatDataItem{kDigitKey, digits});
    return result;
}
