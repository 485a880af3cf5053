#pragma once

#include "vorncore_global.h"

#include <map>

struct Exchar
{
    const char *text;
    int length;
};

// Spells GB2312/GBK byte strings in pinyin. Only GB2312 level-1 characters
// have a syllable; later double-byte characters spell "zuo", symbols before
// level 1 are skipped.
//
// The first convert() of the process fills dataMap without a lock and must
// not race with another call; afterwards any thread may call both functions.
class VORNCORE_EXPORT HChineseConvertToPY
{
public:
    // text is zero-terminated; len is its length in bytes or -1 to measure it.
    // out receives a new array that the caller releases with delete[].
    static unsigned int convert(const char *text, char *&out, int len);
    // Returns the number of initials written to out (a new array, delete[]).
    static unsigned int standingInitial(const char *text, char *&out, int len);

protected:
    static bool init();

    static std::map<int, Exchar> dataMap;

private:
    HChineseConvertToPY() = default;
    ~HChineseConvertToPY() = default;
};
