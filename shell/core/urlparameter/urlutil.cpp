/*
 * Converts text to and from percent-encoding one byte at a time, without knowing about characters,
 * so a UTF-8 character of three bytes becomes three escapes. Encode asks isKept about each byte
 * and escapes the rest, while the form variant has a fixed rule of its own. Decode reverses both,
 * because it reads "+" as a space and accepts hexadecimal digits in either case.
 */
#include "urlutil.h"

#include <cstring>

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

struct CharClass
{
    int bit;
    const char *members;
};

// The classes overlap, for example "!" is in two of them. A character is kept as soon as one
// selected class contains it.
constexpr CharClass kPunctuationClasses[] = {
    {URL_PARSE_UNRESERVED, "-._~"},
    {URL_PARSE_MARK, "!'()*"},
    {URL_PARSE_BRACKET, "[]"},
    {URL_PARSE_GEN_DELIM, "#/:?@"},
    {URL_PARSE_SUB_DELIM, "!$&'()*+,;="},
    {URL_PARSE_ESCAPE_SAFE, "*+-./@_"},
};

bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool isLower(unsigned char c) { return c >= 'a' && c <= 'z'; }
bool isUpper(unsigned char c) { return c >= 'A' && c <= 'Z'; }
bool isAlnum(unsigned char c) { return isDigit(c) || isLower(c) || isUpper(c); }

bool isKept(unsigned char c, int keep)
{
    if (isDigit(c))
        return keep & URL_PARSE_DIGIT;
    if (isLower(c))
        return keep & URL_PARSE_LOWER;
    if (isUpper(c))
        return keep & URL_PARSE_UPPER;
    // strchr also finds the terminating zero of a string, so without this test a zero byte would
    // count as a member of every selected class and be left unescaped.
    if (c == 0)
        return false;
    for (const CharClass &cls : kPunctuationClasses) {
        if ((keep & cls.bit) && std::strchr(cls.members, c))
            return true;
    }
    return false;
}

// The unsigned type matters: a byte such as 0xE4 in a signed char would give a negative index
// after the shift. "/" is 0x2F and gives the digits 2 and F.
void appendEscaped(std::string &out, unsigned char c)
{
    out += '%';
    out += kHexDigits[c >> 4];
    out += kHexDigits[c & 0x0F];
}

int hexValue(unsigned char c)
{
    if (isDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::string CUrlUtil::Encode(const std::string &text, eUrlParseType keep)
{
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (isKept(c, keep))
            out += ch;
        else
            appendEscaped(out, c);
    }
    return out;
}

std::string CUrlUtil::EncodeForHttpUtility(const std::string &text)
{
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (isAlnum(c))
            out += ch;
        else if (c == ' ')
            out += '+';
        else
            appendEscaped(out, c);
    }
    return out;
}

std::string CUrlUtil::Decode(const std::string &text)
{
    std::string out;
    out.reserve(text.size());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Both digits must lie inside the text, so "%4" at the end is copied as it is.
        if (c == '%' && i + 2 < n) {
            const int hi = hexValue(static_cast<unsigned char>(text[i + 1]));
            const int lo = hexValue(static_cast<unsigned char>(text[i + 2]));
            if (hi >= 0 && lo >= 0) {
                // "%2B" gives (2 << 4) | 11 = 43, which is "+". It goes straight to the output and
                // is not read again as a space.
                out += static_cast<char>((hi << 4) | lo);
                i += 2;
                continue;
            }
            // Only the "%" is used up here; the following characters get their own turn, so "%%41"
            // decodes to "%A".
            out += '%';
        } else if (c == '+') {
            out += ' ';
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string CUrlUtil::DecodeForHttpUtility(const std::string &text)
{
    return Decode(text);
}
