#pragma once

#include "vorncore_global.h"

#include <QDateTime>
#include <QList>
#include <QRect>
#include <QString>

// Small helpers shared by the deliverables. All are reentrant.
namespace publicfuncs {

// The program's name as users know it, for the titles of its windows.
VORNCORE_EXPORT QString programName();

// 32 lowercase hexadecimal digits, no braces or hyphens.
VORNCORE_EXPORT QString createUuid();

// Drops one trailing ".0": "5.5.0.0" shows as "5.5.0".
VORNCORE_EXPORT QString formatProductVersion(const QString &version);

// Ends of the four calendar quarters up to the one holding when, oldest first,
// at when's time of day in local time.
VORNCORE_EXPORT QList<QDateTime> lastFourSeasons(const QDateTime &when);

// Lowercase key of first letters (GB2312 level 1), digits and ASCII letters.
VORNCORE_EXPORT QString stringToPinYin(const QString &text);

// Whether the key of text contains key, case-sensitively; an empty key always matches.
VORNCORE_EXPORT bool stringContainsPinYinKey(const QString &text, const QString &key);

// A text from outside (a server's refusal, a notice) longer than this would
// only stretch the box or row that shows it.
constexpr int kMaxShownTextChars = 300;

// text as shown where room is bounded: at most maxChars characters. A longer
// one is cut and ends in "…" (which counts among the maxChars), never
// between the halves of a surrogate pair.
VORNCORE_EXPORT QString cutText(const QString &text, int maxChars = kMaxShownTextChars);

// A window of size centred over owner, moved and shrunk as far as needed to
// lie inside area (a screen's available geometry).
VORNCORE_EXPORT QRect centredOver(const QRect &owner, const QRect &area, const QSize &size);

} // namespace publicfuncs
