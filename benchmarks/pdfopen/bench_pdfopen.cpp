// Opens a 20-page report at page 1, 3, 12 and 20 and shows that page, against
// `pdftoppm -r 108 -f N -l N` on the same file. Both run as fresh processes,
// so library loading and start-up count on both sides, and the two alternate
// run by run (the order swaps every round); the figures are the median and
// the minimum of each, with the peak resident memory of the processes. The
// memory comes from one more run of each under /usr/bin/time: a child started
// from this (larger) process would report this process's size at its exec.
//
//   bench_pdfopen [ROUNDS]            measure (default 15 rounds per page)
//   bench_pdfopen --show FILE N [FD]  one open-and-show, used by the above;
//                                     writes one byte to FD once the page is
//                                     in the back buffer
//   bench_pdfopen --start             start and exit: what loading costs alone
//
// Our time ends when the page has been drawn into the window's back buffer:
// that is when a viewer shows it, and a viewer does not exit then. pdftoppm's
// result is there only when it has written the file and exited. The time to
// our exit (tearing down the document, the images and the libraries) is
// printed beside it.
//
// Two more columns split our time: the start-up alone (the same program,
// exiting at once) and the open-and-show measured inside one warm process.
//
// The program links what a page viewer needs and no more: the renderer part
// of the base controls (with MuPDF inside) and Qt Gui.

#include "mupdf/pdfparsingex.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char **environ;

namespace {

constexpr int kDefaultRounds = 15;
constexpr int kPages[] = {1, 3, 12, 20};
constexpr auto kPdftoppm = "/usr/bin/pdftoppm";
constexpr auto kTime = "/usr/bin/time";
constexpr auto kDpi = "108"; // the viewer's zoom of 1.5 at 72 points per inch

struct Run
{
    double ms = 0;       // start to exit
    double shownMs = 0;  // start to the byte on the ready pipe, when asked for
    bool ok = false;
};

// The descriptor the child writes its one byte to once the page is shown.
constexpr int kReadyFd = 3;

double nowMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Runs the program to its end; wall time and the child's own peak memory.
// With withReady the child gets the write end of a pipe as descriptor 3 and
// the time of its first byte is kept as well.
Run spawnAndWait(const std::vector<std::string> &args, bool withReady = false)
{
    Run run;
    if (args.empty())
        return run;
    std::vector<char *> argv;
    for (const std::string &arg : args)
        argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);

    int ready[2] = {-1, -1};
    if (withReady && pipe2(ready, O_CLOEXEC) != 0)
        return run;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (withReady)
        posix_spawn_file_actions_adddup2(&actions, ready[1], kReadyFd); // dup2 clears close-on-exec

    const double start = nowMs();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    bool shown = !withReady;
    if (withReady) {
        close(ready[1]);
        char byte = 0;
        if (spawned == 0) {
            ssize_t n;
            do
                n = read(ready[0], &byte, 1);
            while (n < 0 && errno == EINTR);
            shown = n == 1;
            run.shownMs = nowMs() - start;
        }
        close(ready[0]);
    }
    if (spawned != 0)
        return run;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return run;
    run.ms = nowMs() - start;
    if (!withReady)
        run.shownMs = run.ms;
    run.ok = shown && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

// What the viewer does to put page n on screen: open the document, have
// that page drawn (on the drawing thread, answered through the event loop),
// draw it into an image in the format of a window's back buffer.
int showOnce(const char *file, int page, int readyFd = -1)
{
    PdfParsingEx parser;
    QImage image;
    QEventLoop loop;
    // The document is opened on the drawing thread; its pages can be asked
    // for once they are counted.
    QObject::connect(&parser, &PdfParsingEx::opened, &loop, [&](int count) {
        if (count < page)
            loop.quit();
        else
            parser.requestPages({page - 1});
    });
    QObject::connect(&parser, &PdfParsingEx::pageReady, &loop, [&](int n, const QImage &drawn) {
        if (n == page - 1) {
            image = drawn;
            loop.quit();
        }
    });
    parser.open(QString::fromLocal8Bit(file));
    loop.exec();
    if (image.isNull())
        return 1;
    // The back buffer of an opaque window.
    QImage screen(image.size(), QImage::Format_RGB32);
    QPainter painter(&screen);
    painter.drawImage(0, 0, image);
    painter.end();
    if (qGray(screen.pixel(screen.width() / 2, screen.height() / 2)) < 0)
        return 1;
    if (readyFd >= 0) {
        const char byte = 1;
        if (write(readyFd, &byte, 1) != 1)
            return 1;
        close(readyFd);
    }
    return 0;
}

// Peak resident size in KiB of one run of the program, or 0.
long peakKb(const std::vector<std::string> &args, const std::string &report)
{
    std::vector<std::string> timed = {kTime, "-f", "%M", "-o", report};
    timed.insert(timed.end(), args.begin(), args.end());
    if (!spawnAndWait(timed).ok)
        return 0;
    long kb = 0;
    if (FILE *f = std::fopen(report.c_str(), "r")) {
        if (std::fscanf(f, "%ld", &kb) != 1)
            kb = 0;
        std::fclose(f);
    }
    unlink(report.c_str());
    return kb;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : (n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2);
}

double minimum(const std::vector<double> &values)
{
    return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

std::string selfPath()
{
    char buffer[4096];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, size_t(n)) : std::string();
}

} // namespace

int main(int argc, char **argv)
{
    // Every run has one, as the viewer does: pages arrive through its loop.
    QCoreApplication app(argc, argv);
    if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "--show") == 0)
        return showOnce(argv[2], std::atoi(argv[3]), argc == 5 ? std::atoi(argv[4]) : -1);
    if (argc == 2 && std::strcmp(argv[1], "--start") == 0)
        return 0;

    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultRounds;
    const std::string fixture = VORN_BENCH_PDF;
    const std::string self = selfPath();
    char dirTemplate[] = "/tmp/bench_pdfopen_XXXXXX";
    const char *workDir = mkdtemp(dirTemplate);
    if (self.empty() || !workDir) {
        std::fprintf(stderr, "cannot find this program or make a work folder\n");
        return 1;
    }
    const std::string prefix = std::string(workDir) + "/page";

    std::printf("%s, %d rounds per page, pdftoppm and ours alternating\n", fixture.c_str(), rounds);
    std::printf("%-5s %10s %10s %10s %10s %10s %8s %8s %10s %10s %10s %10s\n", "page", "ours med", "ours min",
                "ours exit", "ppm med", "ppm min", "med x", "min x", "ours KiB", "ppm KiB", "start med", "inproc med");
    bool allOk = true;
    for (const int page : kPages) {
        const std::string n = std::to_string(page);
        const std::vector<std::string> oursPlain = {self, "--show", fixture, n};
        std::vector<std::string> ours = oursPlain;
        ours.push_back(std::to_string(kReadyFd));
        const std::vector<std::string> startOnly = {self, "--start"};
        const std::vector<std::string> poppler = {kPdftoppm, "-r", kDpi, "-f", n, "-l", n, fixture, prefix};
        // One unmeasured run each warms the page cache and the loader.
        spawnAndWait(ours, true);
        spawnAndWait(poppler);

        std::vector<double> oursMs;
        std::vector<double> oursExitMs;
        std::vector<double> popplerMs;
        std::vector<double> startMs;
        std::vector<double> inProcessMs;
        for (int round = 0; round < rounds; ++round) {
            const bool oursFirst = round % 2 == 0;
            const Run a = spawnAndWait(oursFirst ? ours : poppler, oursFirst);
            const Run b = spawnAndWait(oursFirst ? poppler : ours, !oursFirst);
            const Run &o = oursFirst ? a : b;
            const Run &p = oursFirst ? b : a;
            allOk = allOk && o.ok && p.ok;
            oursMs.push_back(o.shownMs);
            oursExitMs.push_back(o.ms);
            popplerMs.push_back(p.ms);
            startMs.push_back(spawnAndWait(startOnly).ms);
            const double before = nowMs();
            allOk = allOk && showOnce(fixture.c_str(), page) == 0;
            inProcessMs.push_back(nowMs() - before);
        }
        const std::string report = std::string(workDir) + "/rss.txt";
        const long oursRss = peakKb(oursPlain, report);
        const long popplerRss = peakKb(poppler, report);
        std::printf("%-5d %10.2f %10.2f %10.2f %10.2f %10.2f %8.2f %8.2f %10ld %10ld %10.2f %10.2f\n", page,
                    median(oursMs), minimum(oursMs), median(oursExitMs), median(popplerMs), minimum(popplerMs),
                    median(oursMs) / median(popplerMs), minimum(oursMs) / minimum(popplerMs), oursRss, popplerRss,
                    median(startMs), median(inProcessMs));
    }
    std::printf("times in ms (wall): ours from process start to the page drawn into the back buffer, ours exit\n"
                "and pdftoppm from process start to exit; memory is the peak resident size\n");
    std::printf("start: our program starting and exiting at once; inproc: open and show inside a warm process\n");

    const std::string cleanup = std::string(workDir);
    for (const int page : kPages) {
        for (const char *pattern : {"%s/page-%d.ppm", "%s/page-%02d.ppm"}) {
            char name[4200];
            std::snprintf(name, sizeof name, pattern, cleanup.c_str(), page);
            unlink(name);
        }
    }
    rmdir(workDir);
    if (!allOk) {
        std::fprintf(stderr, "a run failed\n");
        return 1;
    }
    return 0;
}
