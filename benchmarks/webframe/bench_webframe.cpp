// Cuts 1k, 10k and 100k small frames out of one buffer and compares the cost
// with copying the same bytes; then measures how long a widget message takes
// from the host core to the Python fake web end and back.

#include "server/vornwebenginecore.h"
#include "server/webengineeventobserver.h"
#include "weblinkframe.h"
#include "webmessageparse.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int kRounds = 5;
// With all forty answers in, the median taken below is latencies[20], the upper of the two middle
// values.
constexpr int kPings = 40;
constexpr int kWaitMs = 15000;

// Joins the frames end to end, numbered from 0 in their seq field, as a stream holding many
// messages at once would look.
QByteArray makeBuffer(int frames)
{
    QByteArray buffer;
    for (int i = 0; i < frames; ++i)
        buffer += WebLinkFrame::build(QStringLiteral("{\"seq\":\"%1\"}").arg(i));
    return buffer;
}

// Keeps the shortest of the rounds, because interruptions by the system can only make a round
// longer.
double bestNs(const std::function<void()> &work)
{
    qint64 best = std::numeric_limits<qint64>::max();
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        work();
        best = std::min(best, timer.nsecsElapsed());
    }
    return static_cast<double>(best);
}

class BenchCore : public VornWebEngineCore
{
};

// Receives the core's callbacks and only records them. The main function watches the counter and
// the flag through waitUntil.
class PingView : public WebEngineEventObserver
{
public:
    void onResponse(const QString &) override { ++responses; }
    void onWebviewConnect(int) override { connected = true; }
    int responses = 0;
    bool connected = false;
};

// Tests the condition before waiting, then runs the event loop in slices of about 5 ms so that
// callbacks can arrive. Gives up with false once more than 15 seconds have passed.
bool waitUntil(const std::function<bool()> &done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > kWaitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);

    std::printf("%10s %14s %14s %10s\n", "frames", "ns/frame", "memcpy ns/frame", "ratio");
    double perFrameAt1k = 0.0;
    double perFrameAt100k = 0.0;
    for (const int frames : {1000, 10000, 100000}) {
        const QByteArray source = makeBuffer(frames);
        int delivered = 0;
        const double cutNs = bestNs([&] {
            // Assignment only shares the bytes, and detach makes the real copy, so source stays
            // whole for the next round. The copy is timed here and in the baseline below alike.
            QByteArray buffer = source;
            buffer.detach();
            WebLinkFrame::drain(buffer, [&](const QString &) {
                ++delivered;
                return true;
            });
        });
        // Allocated outside the timed part, so the baseline pays for copying but not for this
        // allocation.
        std::vector<char> target(static_cast<size_t>(source.size()));
        const double copyNs = bestNs([&] {
            QByteArray buffer = source;
            buffer.detach();
            std::memcpy(target.data(), buffer.constData(), target.size());
        });
        // Dividing by the number of frames makes the three sizes comparable: 2,000,000 ns for 1000
        // frames is 2000 ns each.
        const double perFrame = cutNs / frames;
        if (frames == 1000)
            perFrameAt1k = perFrame;
        if (frames == 100000)
            perFrameAt100k = perFrame;
        std::printf("%10d %14.1f %14.1f %10.1f\n", frames, perFrame, copyNs / frames, cutNs / copyNs);
    }
    std::printf("per-frame cost at 100k / at 1k: %.2f (linear cutting gives about 1)\n",
                perFrameAt100k / perFrameAt1k);

    QTemporaryDir dir;
    // Both variables are set before startUpWebexe, because a child process receives its
    // environment when it starts.
    qputenv("FAKE_WEB_LOG", QFile::encodeName(dir.filePath(QStringLiteral("fake.log"))));
    qputenv("FAKE_WEB_MODE", "answer");
    BenchCore core;
    PingView view;
    // The view is registered before the web end starts, so it is in place when the connection is
    // reported. The returned id addresses the messages below.
    const int id = core.registWebShell(&view);
    core.startUpWebexe(QStringLiteral("qenlora"), QStringLiteral(VORN_FAKE_WEB_END));
    if (!waitUntil([&] { return view.connected; })) {
        std::printf("the fake web end did not connect\n");
        return 1;
    }
    std::vector<double> latencies;
    for (int i = 0; i < kPings; ++i) {
        WebMessageParse ping;
        ping.setInt(QStringLiteral("widget_id"), id);
        ping.setString(QStringLiteral("response"), QStringLiteral("response_widget"));
        ping.setString(QStringLiteral("web_cmd"), QStringLiteral("function_call"));
        ping.setString(QStringLiteral("function_name"), QStringLiteral("ping"));
        // Taken before sending, so any later rise in the counter ends the wait.
        const int before = view.responses;
        QElapsedTimer timer;
        timer.start();
        core.send(id, ping.toJson());
        // A timeout ends the series, and the times collected so far are still reported.
        if (!waitUntil([&] { return view.responses > before; }))
            break;
        latencies.push_back(timer.nsecsElapsed() / 1.0e6);
    }
    // Comes before the empty check, so the web end is told to stop whether or not answers arrived.
    core.exitWebexe(VornWebEngineCore::StopReason::ProgramEnds);
    if (latencies.empty()) {
        std::printf("no answer from the fake web end\n");
        return 1;
    }
    std::sort(latencies.begin(), latencies.end());
    std::printf("send to fake and back: median %.1f ms, max %.1f ms over %zu messages (tick 50 ms)\n",
                latencies[latencies.size() / 2], latencies.back(), latencies.size());
    return 0;
}
