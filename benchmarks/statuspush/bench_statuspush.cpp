// One six-index push into the status bar's ticker with a real skin applied
// (property, unpolish, polish and text per label), as a ratio to setText
// alone on the same labels, both measured interleaved in the same run; then
// the CPU share of the process at ten pushes a second.
// Run: QT_QPA_PLATFORM=offscreen ./bench_statuspush [seconds of the load run, 30]

#include "mainstatusbar.h"
#include "StyleSheet/stylesheet.h"
#include "datacontroller/snapshotrecords.h"
#include "vornobject.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

// An odd count gives the median a real middle value: of 41 sorted figures, v[20] has twenty on
// either side.
constexpr int kRounds = 41;
constexpr int kPushesPerRound = 50;

// Builds one record per code. The step feeds all three figures, so two pushes in a row differ in
// their text as well as in sign.
std::vector<VornData::SLStock> makePush(const QStringList &codes, int step)
{
    std::vector<VornData::SLStock> push(size_t(codes.size()));
    for (int i = 0; i < codes.size(); ++i) {
        VornData::SLStock &s = push[size_t(i)];
        s.code = codes[i].toStdString();
        // Alternate rising and falling so every push changes the colour property.
        const double sign = ((step + i) % 2) ? 1.0 : -1.0;
        // Step 1 and i 2 give 3000 + 200 + 0.01 = 3200.01, which keeps the six prices apart.
        s.lastPrice = 3000.0 + i * 100 + step * 0.01;
        s.riseFall = sign * (10.0 + step * 0.01);
        s.riseFallRate = sign * (0.3 + step * 0.001);
    }
    return push;
}

// Takes a copy, so sorting leaves the caller's figures in order. The list must not be empty.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Processor time used by all threads of the process, not wall time, so idle waiting in the event
// loop adds nothing.
double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

void measureSkin(MainStatusBar &bar, const char *skin)
{
    const QStringList codes = bar.indexCodes();
    std::vector<QLabel *> labels;
    for (const QString &code : codes)
        labels.push_back(bar.indexLabel(code));
    // One figure per round, in microseconds for one push or one pass over the labels.
    std::vector<double> pushUs, textUs;
    int step = 0;
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        for (int k = 0; k < kPushesPerRound; ++k) {
            std::vector<VornData::SLStock> push = makePush(codes, ++step);
            // The second argument counts records, not bytes. The vector owns the memory and lives
            // until the end of this pass.
            bar.slotSubIndexArrived(reinterpret_cast<char *>(push.data()), int(push.size()));
        }
        pushUs.push_back(double(timer.nsecsElapsed()) / 1000.0 / kPushesPerRound);
        // Events run after the clock was read, so painting posted by the pushes falls outside this
        // figure and does not spill into the setText loop.
        QApplication::processEvents();

        timer.restart();
        for (int k = 0; k < kPushesPerRound; ++k) {
            // The step carries on from the pushes, so each pass sets a text that differs from the
            // one before.
            ++step;
            for (size_t i = 0; i < labels.size(); ++i)
                labels[i]->setText(QString::number(3000.0 + step * 0.01, 'f', 2) + QStringLiteral("   x"));
        }
        textUs.push_back(double(timer.nsecsElapsed()) / 1000.0 / kPushesPerRound);
        QApplication::processEvents();
    }
    const double p = median(pushUs), t = median(textUs);
    std::printf("%-6s push of six: median %.1f us (min %.1f), setText alone %.1f us (min %.1f), ratio %.2f\n", skin, p,
                *std::min_element(pushUs.begin(), pushUs.end()), t, *std::min_element(textUs.begin(), textUs.end()),
                p / t);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Text that is not a number reads as 0 and is raised to 1, so the load run lasts at least a
    // second.
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 30;
    VornObject::init();
    MainStatusBar bar(nullptr, QStringLiteral("mainstatusbar"));
    bar.createWg();
    bar.resize(1360, 28);
    bar.show();
    QApplication::processEvents();

    CStyleSheet::GetInstance()->SetStyle(CStyleSheet::Black);
    if (app.styleSheet().isEmpty())
        std::printf("note: no skin file beside the program; the figures are without a style sheet\n");
    measureSkin(bar, "black");
    CStyleSheet::GetInstance()->SetStyle(CStyleSheet::White);
    measureSkin(bar, "white");

    // Ten pushes a second, painted as the event loop would.
    const QStringList codes = bar.indexCodes();
    // Counts from zero again, so at the end it is the number of pushes sent under load.
    int step = 0;
    QTimer pusher;
    QObject::connect(&pusher, &QTimer::timeout, [&] {
        std::vector<VornData::SLStock> push = makePush(codes, ++step);
        bar.slotSubIndexArrived(reinterpret_cast<char *>(push.data()), int(push.size()));
    });
    QElapsedTimer wall;
    const double cpu0 = cpuSeconds();
    wall.start();
    pusher.start(100);
    QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    app.exec();
    // Read after the loop has quit: 1.5 s of processor time over 30 s of wall time prints as 5%.
    const double cpu = cpuSeconds() - cpu0;
    const double elapsed = double(wall.nsecsElapsed()) / 1e9;
    std::printf("load: %d pushes in %.1f s, CPU share %.2f%% of one core\n", step, elapsed, 100.0 * cpu / elapsed);
    return 0;
}
