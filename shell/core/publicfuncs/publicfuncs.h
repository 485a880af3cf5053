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

// A window of size centred over owner, moved and shrunk as far as needed to
// lie inside area (a screen's available geometry).
VORNCORE_EXPORT QRect centredOver(const QRect &owner, const QRect &area, const QSize &size);

// The most of a server's text a box or list row shows (a log-in refusal, a
// kick-out, a notice): a longer one would only stretch the box, and laying
// it out costs time that grows with the text.
constexpr int kMaxShownPeerChars = 300;

// text without its leading and trailing blanks, at most maxChars
// characters long; when something was cut its last character is "…". A cut
// never splits a character, nor a letter from its accents.
VORNCORE_EXPORT QString shownPeerText(const QString &text, int maxChars = kMaxShownPeerChars);

} // namespace publicfuncs
