// A handler that keeps one small body per read: 30,000 reads of 64 KB as the
// socket hands them over (each a fresh buffer), each holding 63 frames of
// 1 KB and one of a 44-byte body, which the handler keeps in a list (as a
// queued signal would). Against the same reads cut for a handler that keeps
// its own deep copy of that body, block by block in strict alternation.
//
// Figures: the resident growth over the kept bytes (aim: at most 2x the kept
// bytes + 1 MiB), and the time per read of each block of 1,000 reads,
// ours / the deep-copy handler's, at the start and at the end (flat: the
// same). CPU time of the thread.
//
// Run the optimised build: build/bin/bench_keptbodies [reads]

#include "benchtiming.h"
#include "clientsocket/framecutter.h"
#include "clientsocket/pack.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QtEndian>

#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <vector>

#include <unistd.h>

namespace {

constexpr int kSmallBody = 44;
constexpr int kBigBody = 1024 - 20;
constexpr int kBigFrames = 63;
constexpr int kBlock = 1000;

qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    return statm.readAll().split(' ').value(1).toLongLong() * sysconf(_SC_PAGESIZE);
}

void appendFrame(QByteArray &stream, quint16 cmd, int bodyBytes)
{
    char header[20] = {};
    qToBigEndian<quint32>(quint32(20 + bodyBytes), header);
    qToBigEndian<quint16>(cmd, header + 4);
    header[6] = 1;
    header[7] = 1;
    stream.append(header, 20);
    stream.append(QByteArray(bodyBytes, char('a' + cmd % 26)));
}

} // namespace

int main(int argc, char **argv)
{
    const int reads = argc > 1 ? std::atoi(argv[1]) : 30000;
    QByteArray pattern;
    for (int i = 0; i < kBigFrames / 2; ++i)
        appendFrame(pattern, 2001, kBigBody);
    appendFrame(pattern, 7, kSmallBody);
    for (int i = kBigFrames / 2; i < kBigFrames; ++i)
        appendFrame(pattern, 2001, kBigBody);

    QList<QByteArray> kept;
    QList<QByteArray> copied;
    FrameCutter keeping([&kept](const Pack_ &pack) {
        if (pack.cmd == 7)
            kept.append(pack.body);
    });
    FrameCutter copying([&copied](const Pack_ &pack) {
        if (pack.cmd == 7)
            copied.append(QByteArray(pack.body.constData(), pack.body.size()));
    });

    std::printf("load before: %s\n", bench::loadAverage().c_str());
    std::printf("Kept small bodies, %d reads of %d bytes, one %d-byte body kept per read\n", reads,
                int(pattern.size()), kSmallBody);
    // A fresh buffer per read, as readAll() returns one.
    const auto freshRead = [&pattern] {
        QByteArray read(pattern.size(), Qt::Uninitialized);
        std::memcpy(read.data(), pattern.constData(), size_t(pattern.size()));
        return read;
    };

    // Memory: the keeping handler alone.
    const qint64 residentBefore = residentBytes();
    for (int i = 0; i < reads; ++i)
        keeping.feed(freshRead());
    const qint64 growth = residentBytes() - residentBefore;
    const qint64 keptBytes = qint64(kept.size()) * kSmallBody;
    std::printf("  kept %d bodies, %lld bytes; resident growth %.2f MB (aim <= %.2f MB), %.2fx the kept bytes\n",
                int(kept.size()), static_cast<long long>(keptBytes), double(growth) / 1e6,
                double(2 * keptBytes + 1024 * 1024) / 1e6, double(growth) / double(keptBytes));

    // Time: blocks of reads, the deep-copying handler and ours in turn, while
    // as many bodies again are kept.
    std::vector<double> ratios;
    std::vector<double> keepPerRead;
    for (int done = 0; done < reads;) {
        const int n = std::min(kBlock, reads - done);
        double ns[2] = {};
        for (int side = 0; side < 2; ++side) {
            FrameCutter &cutter = side == 0 ? copying : keeping;
            qint64 spent = 0;
            for (int i = 0; i < n; ++i) {
                const QByteArray read = freshRead();
                const qint64 start = bench::threadCpuNs();
                cutter.feed(read);
                spent += bench::threadCpuNs() - start;
            }
            ns[side] = double(spent) / n;
        }
        ratios.push_back(ns[1] / ns[0]);
        keepPerRead.push_back(ns[1]);
        if (done == 0 || done + n >= reads)
            std::printf("  reads %6d-%6d: %8.0f ns per read ours, %8.0f deep copy, ratio %.3f\n", done + 1,
                        done + n, ns[1], ns[0], ns[1] / ns[0]);
        done += n;
    }
    std::printf("  time per read, last block / first: %.3f (ratio to the deep copy %.3f -> %.3f; median %.3f)\n",
                keepPerRead.back() / keepPerRead.front(), ratios.front(), ratios.back(), bench::medianOf(ratios));
    std::printf("load after: %s\n", bench::loadAverage().c_str());
    return 0;
}
