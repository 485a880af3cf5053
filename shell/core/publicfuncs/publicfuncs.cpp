/*
 * Holds stateless helpers for names, dates, search keys, window placement and text shortening. The
 * search key is built by encoding text as GBK and mapping each double-byte code to a letter
 * through a range table; stringContainsPinYinKey rebuilds that key on each call and searches it.
 * The other public functions work independently of one another and need no order of calls.
 */
#include "publicfuncs/publicfuncs.h"

#include <QTextBoundaryFinder>
#include <QTextCodec>
#include <QUuid>

namespace publicfuncs {

namespace {

struct LetterRange
{
    char letter;
    quint16 from;
    quint16 to;
};

// The ranges ascend and adjoin without gaps, so a code matches at most one row; i, u and v have
// none. Codes outside 0xB0A1 to 0xD7F9 get 0, which stringToPinYin leaves out of the key.
const LetterRange kFirstLetters[] = {
    {'a', 0xB0A1, 0xB0C4}, {'b', 0xB0C5, 0xB2C0}, {'c', 0xB2C1, 0xB4ED}, {'d', 0xB4EE, 0xB6E9},
    {'e', 0xB6EA, 0xB7A1}, {'f', 0xB7A2, 0xB8C0}, {'g', 0xB8C1, 0xB9FD}, {'h', 0xB9FE, 0xBBF6},
    {'j', 0xBBF7, 0xBFA5}, {'k', 0xBFA6, 0xC0AB}, {'l', 0xC0AC, 0xC2E7}, {'m', 0xC2E8, 0xC4C2},
    {'n', 0xC4C3, 0xC5B5}, {'o', 0xC5B6, 0xC5BD}, {'p', 0xC5BE, 0xC6D9}, {'q', 0xC6DA, 0xC8BA},
    {'r', 0xC8BB, 0xC8F5}, {'s', 0xC8F6, 0xCBF9}, {'t', 0xCBFA, 0xCDD9}, {'w', 0xCDDA, 0xCEF3},
    {'x', 0xCEF4, 0xD1B8}, {'y', 0xD1B9, 0xD4D0}, {'z', 0xD4D1, 0xD7F9},
};

char firstLetter(quint16 code)
{
    for (const auto &range : kFirstLetters) {
        if (code >= range.from && code <= range.to)
            return range.letter;
    }
    return 0;
}

constexpr auto kQuarterMonths = 3;

} // namespace

QString programName()
{
    return QStringLiteral("青禾理财");
}

QString createUuid()
{
    QString text = QUuid::createUuid().toString();
    text.remove(QLatin1Char('{')).remove(QLatin1Char('}')).remove(QLatin1Char('-'));
    return text;
}

QString formatProductVersion(const QString &version)
{
    const int dot = version.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0 && version.midRef(dot + 1) == QLatin1String("0"))
        return version.left(dot);
    return version;
}

QList<QDateTime> lastFourSeasons(const QDateTime &when)
{
    const QDate day = when.date();
    const QTime time = when.time();
    const int month = day.month();
    int year = day.year();
    // Quarter holding when (1..4); an invalid date falls into the last one.
    int quarter = month >= 1 ? (month - 1) / kQuarterMonths + 1 : 4;

    QList<QDateTime> result;
    // Walks back from the quarter holding the date and prepends, which puts the oldest first. For
    // 10 February 2024 the result is 30 June, 30 September and 31 December 2023, then 31 March
    // 2024.
    for (int k = 0; k < 4; ++k) {
        const QDate start(year, (quarter - 1) * kQuarterMonths + 1, 1);
        const QDate end = start.addMonths(kQuarterMonths).addDays(-1);
        result.prepend(QDateTime(end, time, Qt::LocalTime));
        if (--quarter == 0) {
            quarter = 4;
            --year;
        }
    }
    return result;
}

QString stringToPinYin(const QString &text)
{
    QTextCodec *codec = QTextCodec::codecForName("GBK");
    const QByteArray bytes = codec ? codec->fromUnicode(text) : text.toLatin1();
    QString key;
    for (int i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes.at(i));
        if (b >= 0x80) {
            if (i + 1 >= bytes.size())
                break;
            // The trail byte is consumed together with its lead, so a trail in the ASCII range is
            // not read as a letter or digit of its own.
            const auto t = static_cast<unsigned char>(bytes.at(++i));
            if (const char letter = firstLetter(quint16((b << 8) | t)))
                key.append(QLatin1Char(letter));
        } else if ((b >= '0' && b <= '9') || (b >= 'a' && b <= 'z')) {
            key.append(QLatin1Char(char(b)));
        } else if (b >= 'A' && b <= 'Z') {
            key.append(QLatin1Char(char(b - 'A' + 'a')));
        }
    }
    return key;
}

bool stringContainsPinYinKey(const QString &text, const QString &key)
{
    // The built key is lowercase, so a key with capitals such as "AB" never matches.
    return stringToPinYin(text).contains(key, Qt::CaseSensitive);
}

QRect centredOver(const QRect &owner, const QRect &area, const QSize &size)
{
    QRect placed(QPoint(), size.boundedTo(area.size()));
    placed.moveCenter(owner.center());
    // Shrinking first keeps the upper bound from falling below the lower one. With an area
    // spanning 0 to 1919 and a width of 400, the left edge stops at 1520.
    placed.moveLeft(qBound(area.left(), placed.left(), area.right() + 1 - placed.width()));
    placed.moveTop(qBound(area.top(), placed.top(), area.bottom() + 1 - placed.height()));
    return placed;
}

QString shownPeerText(const QString &text, int maxChars)
{
    int from = 0;
    int to = text.size();
    while (from < to && text.at(from).isSpace())
        ++from;
    while (to > from && text.at(to - 1).isSpace())
        --to;
    if (to - from <= maxChars)
        return text.mid(from, to - from);
    if (maxChars < 1)
        return QString();
    // The last kept position is maxChars - 1, the "…" takes the last: the
    // character there tells whether a letter ends before it. The letters are
    // looked for only in the characters before it that a letter may span.
    constexpr int kLongestLetter = 32;
    const QString head = text.mid(from, maxChars);
    int cut = maxChars - 1;
    const int window = qMin(cut, kLongestLetter);
    // The slice includes the character at the cut, so that a boundary there can be judged. With
    // maxChars 300 and a long text the cut is 299, the slice starts at 267 and its position 32 is
    // the cut; a previous boundary at 31 moves the cut to 298.
    QTextBoundaryFinder letters(QTextBoundaryFinder::Grapheme, head.constData() + cut - window, window + 1);
    letters.setPosition(window);
    if (!letters.isAtBoundary()) {
        const int previous = letters.toPreviousBoundary();
        if (previous > 0)
            cut -= window - previous;
        else if (cut > 0 && head.at(cut - 1).isHighSurrogate())
            --cut; // a letter longer than that: cut in its accents, never in a character
    }
    QString shown = head.left(cut);
    // Blanks before the cut go too, so "abc def" with maxChars 5 becomes "abc…", shorter than
    // allowed.
    while (!shown.isEmpty() && shown.back().isSpace())
        shown.chop(1);
    shown += QChar(0x2026);
    return shown;
}

} // namespace publicfuncs
