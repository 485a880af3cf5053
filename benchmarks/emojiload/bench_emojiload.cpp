// Loads a folder of 1,000 emoji pictures into the picker's grid and compares
// it with only reading the same files with QImageReader, measured in the
// same run, rounds alternating.

#include "emoji/impaintpixmap.h"

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QImageReader>
#include <QPixmapCache>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr auto kFiles = 1000;
constexpr auto kRounds = 9;
constexpr auto kSide = 32;

// Writes one PNG for each code point and stops at the first that cannot be saved, so main never
// measures a partly filled folder.
bool writeFolder(const QString &folder)
{
    for (int i = 0; i < kFiles; ++i) {
        QImage picture(kSide, kSide, QImage::Format_ARGB32);
        picture.fill(Qt::transparent);
        // A 24 x 24 coloured square inside a transparent border of 4 pixels. The hue shifts by 7
        // degrees from file to file, so the same picture comes back only after 360 files.
        for (int y = 4; y < kSide - 4; ++y)
            for (int x = 4; x < kSide - 4; ++x)
                picture.setPixelColor(x, y, QColor::fromHsv((i * 7 + x) % 360, 180, 220));
        // The file name is the hex of the character's UTF-8 bytes: i = 0 is U+1F300 and gives
        // f09f8c80.png. Each i has its own code point, so no file overwrites another.
        const char32_t ucs4[] = {static_cast<char32_t>(0x1F300 + i)};
        const QString code = QString::fromLatin1(QString::fromUcs4(ucs4, 1).toUtf8().toHex());
        if (!picture.save(folder + '/' + code + ".png", "PNG"))
            return false;
    }
    return true;
}

// QPixmap keeps loaded files in QPixmapCache: a second picker in the same
// process finds them there. Cleared first, the grid reads every file.
double gridLoadMs(bool cached)
{
    if (!cached)
        QPixmapCache::clear();
    QElapsedTimer timer;
    timer.start();
    // Building the widget is timed along with the loading. The count is checked after the clock is
    // read, and a wrong one is reported without ending the run.
    IMPaintPixmap grid(nullptr);
    grid.initPixmapList();
    const double ms = timer.nsecsElapsed() / 1e6;
    if (grid.getEmojiMap().size() != kFiles)
        std::fprintf(stderr, "grid holds %d pictures\n", grid.getEmojiMap().size());
    return ms;
}

// The baseline lists the folder as well as decoding every file, but makes no pixmaps and no
// widgets, and leaves QPixmapCache alone.
double readerMs(const QString &folder)
{
    QElapsedTimer timer;
    timer.start();
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files);
    int read = 0;
    for (const QFileInfo &file : files) {
        QImageReader reader(file.absoluteFilePath());
        if (!reader.read().isNull())
            ++read;
    }
    const double ms = timer.nsecsElapsed() / 1e6;
    if (read != kFiles)
        std::fprintf(stderr, "reader read %d pictures\n", read);
    return ms;
}

// Sorts its own copy, so the caller's values keep their order. The list must not be empty; with 9
// rounds the result is the fifth smallest value.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    // Must come before QApplication is made, which picks its platform plug-in then. A platform set
    // by the user is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid() || !writeFolder(dir.path())) {
        std::fprintf(stderr, "cannot write the emoji folder\n");
        return 1;
    }
    IMPaintPixmap::setEmojiFolder(dir.path());

    gridLoadMs(false); // warm the file cache and the image plug-ins
    readerMs(dir.path());
    std::vector<double> grid, cached, reader;
    for (int round = 0; round < kRounds; ++round) {
        grid.push_back(gridLoadMs(false));
        reader.push_back(readerMs(dir.path()));
        // Must follow an uncached load in the same round, which leaves the pictures in
        // QPixmapCache. 1,000 pictures of 32 x 32 at 4 bytes a pixel take about 4.1 MB, within
        // Qt's default limit of 10 MB; with much larger pictures this would no longer measure a
        // full cache.
        cached.push_back(gridLoadMs(true));
    }
    std::printf("%d emoji pictures of %dx%d px, %d rounds, medians\n", kFiles, kSide, kSide, kRounds);
    std::printf("%-28s %10s %10s\n", "", "ms", "ratio");
    std::printf("%-28s %10.2f %10.2f\n", "QImageReader only", median(reader), 1.0);
    std::printf("%-28s %10.2f %10.2f\n", "initPixmapList", median(grid),
                median(grid) / median(reader));
    std::printf("%-28s %10.2f %10.2f\n", "initPixmapList, cached", median(cached),
                median(cached) / median(reader));
    return 0;
}
