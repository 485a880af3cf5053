// A burst of 50 pictures of 4000x3000 at once on a pool of one worker a
// hardware thread, as the chat hands its pictures to the program's pool:
// how long until the last is read, on how many workers, and how long the
// pool's stop then waits when it comes in the middle of such a burst (the
// program's quit waits for it, at most the stop's bound). Run the same binary of two commits in turn
// (A B A B) to compare them.
//
// bench_poolburst [rounds]
#include "threadpool/threadpoolhelper.h"

#include "benchtiming.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace {

constexpr int kBurst = 50;

struct Burst
{
    std::mutex mutex;
    std::condition_variable cv;
    int done = 0;
    int started = 0;
    std::map<std::thread::id, int> perWorker;
};

void readOne(const QString &path, Burst &burst)
{
    {
        std::lock_guard<std::mutex> lock(burst.mutex);
        ++burst.started;
        ++burst.perWorker[std::this_thread::get_id()];
    }
    burst.cv.notify_all();
    const QImage picture(path);
    if (picture.isNull())
        std::fprintf(stderr, "could not read %s\n", qPrintable(path));
    {
        std::lock_guard<std::mutex> lock(burst.mutex);
        ++burst.done;
    }
    burst.cv.notify_all();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    const int workers = int(std::max(1u, std::thread::hardware_concurrency()));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("picture.jpg"));
    {
        // Noise over a gradient, so that the decoder has real work.
        QImage picture(4000, 3000, QImage::Format_RGB32);
        std::mt19937 random(7);
        for (int y = 0; y < picture.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(picture.scanLine(y));
            for (int x = 0; x < picture.width(); ++x)
                line[x] = qRgb((x / 16 + int(random() % 64)) & 255, (y / 12 + int(random() % 64)) & 255,
                               int(random() % 256));
        }
        if (!picture.save(path, "JPEG", 90)) {
            std::fprintf(stderr, "could not write the picture\n");
            return 1;
        }
    }

    // One picture alone on this thread, fastest of three: the least a stop
    // in the middle of a burst can wait.
    const double aloneMs = bench::bestOf(3, [] {}, [&path] { QImage picture(path); }) / 1e6;
    std::vector<double> burstMs;
    std::vector<double> quitMs;
    std::vector<double> used;
    std::printf("load %s, %d workers, %d pictures of 4000x3000 a burst, one alone %.0f ms\n",
                bench::loadAverage().c_str(), workers, kBurst, aloneMs);
    for (int round = 0; round < rounds; ++round) {
        // The burst, to workers that are all asleep.
        {
            ThreadPoolHelper pool;
            pool.Init(workers);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            Burst burst;
            QElapsedTimer clock;
            clock.start();
            for (int i = 0; i < kBurst; ++i)
                pool.AddTask(Task{[&path, &burst] { readOne(path, burst); }});
            std::unique_lock<std::mutex> lock(burst.mutex);
            burst.cv.wait(lock, [&] { return burst.done == kBurst; });
            burstMs.push_back(clock.nsecsElapsed() / 1e6);
            used.push_back(double(burst.perWorker.size()));
            int most = 0;
            for (const auto &worker : burst.perWorker)
                most = std::max(most, worker.second);
            lock.unlock();
            pool.UnInit();
            std::printf("round %d: burst %.0f ms on %zu workers (at most %d pictures on one)", round + 1,
                        burstMs.back(), burst.perWorker.size(), most);
        }
        // A stop in the middle of a burst: it waits for what is running, at
        // most its bound, and leaves the workers still reading; they own
        // what they use, and the next round starts once they are done.
        {
            auto burst = std::make_shared<Burst>();
            int read = 0;
            int reading = 0;
            {
                ThreadPoolHelper pool;
                pool.Init(workers);
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                for (int i = 0; i < kBurst; ++i)
                    pool.AddTask(Task{[path, burst] { readOne(path, *burst); }});
                {
                    std::unique_lock<std::mutex> lock(burst->mutex);
                    burst->cv.wait(lock, [&] { return burst->done >= 1; });
                }
                QElapsedTimer clock;
                clock.start();
                pool.UnInit();
                quitMs.push_back(clock.nsecsElapsed() / 1e6);
                std::lock_guard<std::mutex> lock(burst->mutex);
                read = burst->done;
                reading = burst->started - burst->done;
            }
            std::unique_lock<std::mutex> lock(burst->mutex);
            std::printf(", stop %.0f ms (%d of %d read, %d still reading)\n", quitMs.back(), read, kBurst, reading);
            burst->cv.wait(lock, [&] { return burst->done == burst->started; });
        }
    }
    std::printf("median: burst %.0f ms (%.0f-%.0f) on %.0f workers, stop %.0f ms (%.0f-%.0f)\n",
                bench::medianOf(burstMs), *std::min_element(burstMs.begin(), burstMs.end()),
                *std::max_element(burstMs.begin(), burstMs.end()), bench::medianOf(used), bench::medianOf(quitMs),
                *std::min_element(quitMs.begin(), quitMs.end()), *std::max_element(quitMs.begin(), quitMs.end()));
    return 0;
}
