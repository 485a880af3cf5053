// Converts a 60 s recording (8000 Hz mono s16le) to AMR through
// IMAudio::pcm2Amr while the event loop runs a 5 ms heartbeat, and compares
// how long the loop was held with the same ffmpeg command run on its own.
// Runs alternate baseline and project paths round by round; figures are the
// median and best of each.
//
// Usage: bench_voiceconvert [rounds] [converter]   (converter: default ffmpeg)

#include "audio/imaudio.h"
#include "vornuserdatamgr.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr int kSeconds = 60;
constexpr int kDefaultRounds = 7;
constexpr int kHeartbeatMs = 5;

QByteArray speechLikePcm()
{
    const int n = kSeconds * IMAudio::kSampleRate;
    QByteArray pcm(n * 2, Qt::Uninitialized);
    for (int i = 0; i < n; ++i) {
        const double t = double(i) / IMAudio::kSampleRate;
        const double v = 6000.0 * std::sin(2.0 * M_PI * 220.0 * t) * (0.6 + 0.4 * std::sin(2.0 * M_PI * 3.0 * t))
                         + 2000.0 * std::sin(2.0 * M_PI * 1330.0 * t);
        const qint16 s = qint16(std::lround(v));
        pcm[2 * i] = char(s & 0xff);
        pcm[2 * i + 1] = char((s >> 8) & 0xff);
    }
    return pcm;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The converter alone: the same argument list, input at its end.
double runAlone(const QString &converter, const QString &pcm, const QString &amr)
{
    QFile::remove(amr);
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    p.start(converter, {"-f", "s16le", "-ar", "8000", "-ac", "1", "-i", pcm, amr});
    if (!p.waitForFinished(-1) || p.exitCode() != 0)
        return -1;
    return clock.nsecsElapsed() / 1e6;
}

struct Held
{
    double callMs = -1;
    double longestGapMs = -1;
};

// pcm2Amr called from the event loop, as a chat window does; the heartbeat
// shows how long the loop stood still.
Held runThroughIMAudio(const QString &pcm)
{
    Held held;
    QElapsedTimer sinceBeat;
    qint64 longest = 0;
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    heartbeat.setInterval(kHeartbeatMs);
    QObject::connect(&heartbeat, &QTimer::timeout, [&]() {
        longest = std::max(longest, sinceBeat.nsecsElapsed());
        sinceBeat.restart();
    });
    QTimer::singleShot(50, [&]() {
        QElapsedTimer clock;
        clock.start();
        bool ok = false;
        IMAudio::instance()->pcm2Amr(pcm, [&](const AudioSwitchingInfo &info) { ok = info.code == 0; });
        if (ok)
            held.callMs = clock.nsecsElapsed() / 1e6;
        QTimer::singleShot(50, QCoreApplication::instance(), &QCoreApplication::quit);
    });
    sinceBeat.start();
    heartbeat.start();
    QCoreApplication::exec();
    held.longestGapMs = longest / 1e6;
    return held;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int rounds = args.size() > 1 ? std::max(1, args[1].toInt()) : kDefaultRounds;
    const QString converter = args.size() > 2 ? args[2] : QStringLiteral("ffmpeg");

    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    VornUserDataMgr::getInstance()->setBaseDir(dir.path());
    IMAudio::instance()->setConverterPath(converter);
    const QString pcm = dir.filePath(QStringLiteral("clip.pcm"));
    const QString amr = dir.filePath(QStringLiteral("clip.amr"));
    QFile f(pcm);
    if (!f.open(QIODevice::WriteOnly) || f.write(speechLikePcm()) <= 0)
        return 1;
    f.close();

    std::vector<double> alone, call, gap;
    for (int r = 0; r < rounds; ++r) {
        const double a = runAlone(converter, pcm, amr);
        const Held h = runThroughIMAudio(pcm);
        if (a < 0 || h.callMs < 0) {
            std::fprintf(stderr, "conversion failed (is ffmpeg with the AMR-NB encoder installed?)\n");
            return 1;
        }
        alone.push_back(a);
        call.push_back(h.callMs);
        gap.push_back(h.longestGapMs);
    }
    const double base = median(alone);
    std::printf("pcm2Amr of %d s of 8 kHz mono PCM, %d rounds\n", kSeconds, rounds);
    std::printf("ffmpeg alone          median %8.1f ms  best %8.1f ms\n", base,
                *std::min_element(alone.begin(), alone.end()));
    std::printf("pcm2Amr call          median %8.1f ms  best %8.1f ms  ratio %.3f\n", median(call),
                *std::min_element(call.begin(), call.end()), median(call) / base);
    std::printf("event loop held       median %8.1f ms  best %8.1f ms  ratio %.3f\n", median(gap),
                *std::min_element(gap.begin(), gap.end()), median(gap) / base);
    return 0;
}
