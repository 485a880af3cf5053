#pragma once

#include "vorncore_global.h"

#include <string>

// Which characters CUrlUtil::Encode leaves as they are; every other byte is
// written as "%" and two upper-case hexadecimal digits.
enum eUrlParseType {
    URL_PARSE_DIGIT = 0x001,       // 0-9
    URL_PARSE_LOWER = 0x002,       // a-z
    URL_PARSE_UPPER = 0x004,       // A-Z
    URL_PARSE_UNRESERVED = 0x008,  // - . _ ~
    URL_PARSE_MARK = 0x010,        // ! ' ( ) *
    URL_PARSE_BRACKET = 0x020,     // [ ]
    URL_PARSE_GEN_DELIM = 0x040,   // # / : ? @
    URL_PARSE_SUB_DELIM = 0x080,   // ! $ & ' ( ) * + , ; =
    URL_PARSE_ESCAPE_SAFE = 0x100, // * + - . / @ _
};

// Stateless percent-encoding helpers; callable from any thread.
class VORNCORE_EXPORT CUrlUtil
{
public:
    static std::string Encode(const std::string &text, eUrlParseType keep);
    // Digits and letters kept, space as "+", everything else percent-encoded.
    static std::string EncodeForHttpUtility(const std::string &text);
    // "%hh" (either case) decoded, "+" read as a space, a stray "%" kept.
    static std::string Decode(const std::string &text);
    static std::string DecodeForHttpUtility(const std::string &text);
};
