/*
 * Spells double-byte text as syllables separated by spaces, and reduces such a spelling to
 * initials. The first conversion fills dataMap with one entry per code in the covered range;
 * convert then walks the bytes, folds each pair into a signed code and looks it up.
 * standingInitial runs convert and picks the character after each separator, so it relies on there
 * being exactly one space between entries.
 */
#include "pinyin/hchineseconverttopy.h"

#include "log/vornlog.h"

#include <QString>

#include <cstring>

namespace {

constexpr auto kMaxSyllableBytes = 6;
constexpr auto kFirstLevel1Code = -20319; // 0xB0A1
constexpr auto kLastLevel1Code = -10254;  // 0xD7F2, first character of the last syllable
constexpr auto kMaxLoneLeadCode = 159;

struct SyllableRow
{
    char text[kMaxSyllableBytes + 1];
    int code;
};

// First level-1 code of each syllable, in GB2312 order.
const SyllableRow kSyllables[] = {
#include "pinyin/syllabletable.inc"
};

constexpr auto kSyllableCount = 396;
static_assert(sizeof(kSyllables) / sizeof(kSyllables[0]) == kSyllableCount, "one row per syllable");

constexpr char kFallbackSyllable[] = "zuo";

const QString kLogCategory = QStringLiteral("DataLayerLOG");
const QString kWarnLevel = QStringLiteral("WARN");

} // namespace

std::map<int, Exchar> HChineseConvertToPY::dataMap;

bool HChineseConvertToPY::init()
{
    int row = 0;
    for (int code = kFirstLevel1Code; code <= kLastLevel1Code; ++code) {
        // The rows must be in ascending code order, because row only moves forward; a code between
        // two rows gets the syllable of the earlier one.
        while (row + 1 < kSyllableCount && kSyllables[row + 1].code <= code)
            ++row;
        const char *text = kSyllables[row].text;
        dataMap[code] = Exchar{text, int(std::strlen(text))};
    }
    return true;
}

unsigned int HChineseConvertToPY::convert(const char *text, char *&out, int len)
{
    if (dataMap.empty())
        init();
    if (!text)
        len = 0;
    else if (len < 0)
        len = int(std::strlen(text));

    // Six bytes per input byte cover a pair's syllable and space, at most 7 of 12. A lone final
    // lead byte may need 7 as well, and the extra byte makes room for it.
    out = new char[size_t(len) * kMaxSyllableBytes + 1];
    int p = 0;
    int i = 0;
    while (i < len) {
        const auto b = static_cast<signed char>(text[i]);
        if (static_cast<unsigned char>(b) < 0x80) {
            out[p++] = char(b);
            out[p++] = ' ';
            i += 1;
            continue;
        }
        // A lead byte at the end pairs with the terminating zero of text.
        const auto t = static_cast<signed char>(i + 1 < len ? text[i + 1] : 0);
        // Signed arithmetic yields the negative codes of the table: 0xB0A1 is b = -80 and t = -95,
        // so -79 * 256 - 95 = -20319.
        const int code = (b + 1) * 256 + t;
        if (code >= 1 && code <= kMaxLoneLeadCode) {
            out[p++] = char(b);
            out[p++] = ' ';
            i += 1;
            continue;
        }
        const auto found = dataMap.find(code);
        if (found != dataMap.end()) {
            std::memcpy(out + p, found->second.text, size_t(found->second.length));
            p += found->second.length;
            out[p++] = ' ';
        } else if (code > kLastLevel1Code) {
            std::memcpy(out + p, kFallbackSyllable, sizeof(kFallbackSyllable) - 1);
            p += int(sizeof(kFallbackSyllable) - 1);
            out[p++] = ' ';
        } else {
            VornLog::Instance().LogInfo(kLogCategory, kWarnLevel,
                                        "The ascii string at(%d) is valid data(may be not a Chinese...), "
                                        "convert function will break the two character's translation!",
                                        i);
        }
        i += 2;
    }
    if (p == 0) {
        out[0] = '\0';
        return 0;
    }
    // The last separator becomes the terminator: "A" followed by the pair 0xD8A1 is spelled "A
    // zuo" and returns 5.
    out[p - 1] = '\0';
    return unsigned(p - 1);
}

unsigned int HChineseConvertToPY::standingInitial(const char *text, char *&out, int len)
{
    Q_UNUSED(len);
    char *spelling = nullptr;
    convert(text, spelling, -1);
    const size_t spelled = std::strlen(spelling);

    out = new char[spelled + 1];
    unsigned int count = 0;
    if (spelled > 0)
        out[count++] = spelling[0];
    for (size_t k = 1; k < spelled; ++k) {
        if (spelling[k] == ' ' && k + 1 < spelled) {
            out[count++] = spelling[k + 1];
            // Steps over the character just taken, since it may itself be a space: "a b" is
            // spelled as a, three spaces, b, and must give "a b" again.
            ++k;
        }
    }
    out[count] = '\0';
    delete[] spelling;
    return count;
}
