// Every tool step of the image viewer reads the file again: measures the
// steps on an 8000x6000 JPEG as a ratio to one plain QImage load of it.

#include "imageviewer/qimageviewer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr auto kWidth = 8000;
constexpr auto kHeight = 6000;
// Five rounds make the median the third smallest time, values[2].
constexpr auto kRounds = 5;

// Paints a gradient under 400 coloured ellipses, so the JPEG has edges to decode as well as smooth
// areas. Returns false when the file cannot be saved.
bool writePhoto(const QString &path)
{
    QImage photo(kWidth, kHeight, QImage::Format_RGB32);
    QPainter painter(&photo);
    QLinearGradient sky(0, 0, kWidth, kHeight);
    sky.setColorAt(0, QColor(30, 90, 160));
    sky.setColorAt(1, QColor(240, 200, 120));
    painter.fillRect(photo.rect(), sky);
    for (int i = 0; i < 400; ++i) {
        painter.setBrush(QColor::fromHsv(i * 13 % 360, 160, 200));
        // The remainders scatter the centres inside the picture: i = 2 lands at x 15838 % 8000 =
        // 7838 and y 209458 % 6000 = 5458.
        painter.drawEllipse(QPoint((i * 7919) % kWidth, (i * 104729) % kHeight), 40 + i % 200, 30 + i % 150);
    }
    painter.end();
    return photo.save(path, "JPEG", 85);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Zero from the step means success. A failure is reported on stderr, but its time is still
// returned and counted.
double timeMs(const std::function<int()> &step)
{
    QElapsedTimer timer;
    timer.start();
    if (step() != 0)
        std::fprintf(stderr, "a step failed\n");
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    // Must come before QApplication is built, since the platform is chosen there. A value already
    // set by the user wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("photo.jpg"));
    if (!dir.isValid() || !writePhoto(path)) {
        std::fprintf(stderr, "cannot write the photo\n");
        return 1;
    }

    QImageViewer viewer;
    const char *caption = "";
    struct Step
    {
        const char *name;
        std::function<int()> run;
        std::vector<double> ms;
    };
    // The lambdas hold path, dir and viewer by reference, so these must outlive the list. The
    // plain load stays first as the base of the ratios, and openFile precedes the steps that need
    // an open picture.
    std::vector<Step> steps{
        {"QImage load", [&] { return QImage(path).isNull() ? -1 : 0; }, {}},
        {"open (natural size)", [&] { return viewer.openFile(caption, dir.path(), QString(), path); }, {}},
        {"RightSpin", [&] { return viewer.turnRight(); }, {}},
        {"Enlarge", [&] { return viewer.enlarge(); }, {}},
        {"Lessen", [&] { return viewer.lessen(); }, {}},
        {"LeftSpin", [&] { return viewer.turnLeft(); }, {}},
    };
    for (Step &step : steps) // warm the file cache and the plug-in
        timeMs(step.run);
    // Each round runs every step once, so a slow spell of the machine is spread over all of them.
    for (int round = 0; round < kRounds; ++round) {
        for (Step &step : steps)
            step.ms.push_back(timeMs(step.run));
    }

    // The first entry divided by itself prints a ratio of 1.00.
    const double base = median(steps.front().ms);
    std::printf("%dx%d JPEG, %d rounds, medians\n", kWidth, kHeight, kRounds);
    std::printf("%-22s %10s %10s\n", "", "ms", "ratio");
    for (const Step &step : steps)
        std::printf("%-22s %10.1f %10.2f\n", step.name, median(step.ms), median(step.ms) / base);
    return 0;
}
