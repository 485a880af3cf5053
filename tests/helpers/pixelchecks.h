#pragma once

// Pixel checks on screenshots: what a user would see in a part of a window.
// Areas are clipped to the picture.

#include <QColor>
#include <QHash>
#include <QImage>
#include <QRect>
#include <QSet>

namespace PixelChecks {

// How many distinct colours a part of a picture holds: text and pictures
// give many, a flat fill one or two.
inline int colourCount(const QImage &image, const QRect &area)
{
    QSet<QRgb> colours;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            colours.insert(image.pixel(x, y));
    return colours.size();
}

// The colour most pixels of an area have: its background.
inline QColor mostCommon(const QImage &image, const QRect &area)
{
    QHash<QRgb, int> counts;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb best = 0;
    int most = 0;
    for (auto it = counts.constBegin(); it != counts.constEnd(); ++it) {
        if (it.value() > most) {
            most = it.value();
            best = it.key();
        }
    }
    return QColor(best);
}

// Some pixel of the area has every channel above `least`: light text,
// antialiased, on a dark or coloured ground.
inline bool hasBright(const QImage &image, const QRect &area, int least = 170)
{
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (qRed(p) > least && qGreen(p) > least && qBlue(p) > least)
                return true;
        }
    return false;
}

// Some pixel of the area has every channel below `most`: dark ink.
inline bool hasDark(const QImage &image, const QRect &area, int most = 70)
{
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (qRed(p) < most && qGreen(p) < most && qBlue(p) < most)
                return true;
        }
    return false;
}

// How many pixels of the area are `colour`, each channel within `tolerance`.
inline int pixelsNear(const QImage &image, const QRect &area, const QColor &colour, int tolerance = 7)
{
    int count = 0;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (qAbs(c.red() - colour.red()) <= tolerance && qAbs(c.green() - colour.green()) <= tolerance
                && qAbs(c.blue() - colour.blue()) <= tolerance)
                ++count;
        }
    return count;
}

// How many pixels of the area differ between two pictures as an eye sees
// it, not by a shade of rounding.
inline int visiblyDiffering(const QImage &a, const QImage &b, const QRect &area, int least = 25)
{
    int count = 0;
    const QRect r = area.intersected(a.rect()).intersected(b.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            count += qMax(qAbs(qRed(p) - qRed(q)), qMax(qAbs(qGreen(p) - qGreen(q)), qAbs(qBlue(p) - qBlue(q)))) > least;
        }
    return count;
}

} // namespace PixelChecks
