// Throughput of the quote link's hot paths, each as a ratio to a baseline
// measured in the same run, the two in strict alternation: cutting received
// bytes into frames (against memcpy of the same bytes) and encrypting request
// bodies (against OpenSSL's EVP AES-128-ECB as a caller would use it: keyed
// once, then per body a re-init with the same key, Update and Final with
// EVP's own padding).
//
// Each figure is min / median / max over 41 pairs of the speed ratio
// path / baseline (1.0 = as fast as the baseline, above = faster); the
// encryption lines also give each side's median time per body.
//
// Run the optimised build: build/bin/bench_quotelink [--encryption]

#include "benchtiming.h"
#include "clientsocket/aesecbcipher.h"
#include "clientsocket/framecutter.h"
#include "clientsocket/pack.h"

#include <QByteArray>
#include <QList>
#include <QtEndian>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int kFrameBodyBytes = 1024 - 20;
constexpr qsizetype kStreamBytes = 32 * 1024 * 1024;
constexpr qsizetype kByteStreamBytes = 2 * 1024 * 1024;
constexpr qsizetype kBigChunk = 64 * 1024;

volatile quint64 g_sink = 0;

QByteArray frameStream(qsizetype bytes)
{
    QByteArray body(kFrameBodyBytes, 'q');
    char header[20];
    QByteArray stream;
    stream.reserve(int(bytes));
    quint32 seq = 0;
    // A header-only frame first, so that the reads do not fall on frame
    // boundaries: one frame in 64 spans two reads and is put together.
    qToBigEndian<quint32>(20, header);
    std::memset(header + 4, 0, 16);
    stream.append(header, 20);
    while (stream.size() + 20 + body.size() <= bytes) {
        qToBigEndian<quint32>(quint32(20 + body.size()), header);
        qToBigEndian<quint16>(2001, header + 4);
        header[6] = 1;
        header[7] = 1;
        qToBigEndian<quint32>(++seq, header + 8);
        qToBigEndian<quint64>(42, header + 12);
        stream.append(header, 20);
        stream.append(body);
    }
    return stream;
}

void benchCutter()
{
    std::printf("Frame cutter, 1 KB frames, speed of the cutter / memcpy of the same bytes\n");
    std::printf("  %-40s %8s %8s %8s\n", "", "min", "median", "max");
    const QByteArray stream = frameStream(kStreamBytes);
    // The socket hands over one buffer per read: the stream as 64 KB reads.
    QList<QByteArray> reads;
    for (qsizetype pos = 0; pos < stream.size(); pos += kBigChunk)
        reads << stream.mid(int(pos), int(std::min(kBigChunk, stream.size() - pos)));

    std::vector<char> dst(static_cast<size_t>(stream.size()));
    const auto copyReads = [&] {
        char *out = dst.data();
        for (const QByteArray &read : reads) {
            std::memcpy(out, read.constData(), size_t(read.size()));
            out += read.size();
        }
        g_sink = g_sink + quint8(dst[size_t(stream.size()) - 1]);
    };
    quint64 frames = 0;
    // The handler looks at every body, as a reply parser would start to.
    FrameCutter cutter([&frames](const Pack_ &pack) {
        frames += quint64(pack.body.size()) + quint8(pack.body.isEmpty() ? 0 : pack.body.at(0));
    });
    const auto cutReads = [&] {
        for (const QByteArray &read : reads)
            cutter.feed(read);
    };
    bench::printRatios("64 KB reads", bench::interleaved(copyReads, cutReads, false));

    // Frames spanning reads all the way: every byte its own read.
    const QByteArray small = stream.left(int(kByteStreamBytes - kByteStreamBytes % 1024));
    std::vector<char> smallDst(static_cast<size_t>(small.size()));
    const auto copySmall = [&] {
        std::memcpy(smallDst.data(), small.constData(), size_t(small.size()));
        g_sink = g_sink + quint8(smallDst[0]);
    };
    const auto cutBytes = [&] {
        for (qsizetype pos = 0; pos < small.size(); ++pos)
            cutter.feed(small.constData() + pos, 1);
    };
    bench::printRatios("1-byte reads", bench::interleaved(copySmall, cutBytes, false, 31));
    g_sink = g_sink + frames;
}

void benchEncryption()
{
    std::printf("\nBody encryption, AES-128-ECB with PKCS#7 padding, speed of AesEcbCipher / EVP per body\n"
                "(EVP keyed once; per body EVP_EncryptInit_ex(ctx, NULL, NULL, NULL, NULL) + Update + Final)\n");
    std::printf("  %-40s %8s %8s %8s %10s %10s\n", "body bytes", "min", "median", "max", "ours ns", "EVP ns");
    unsigned char key[16];
    RAND_bytes(key, sizeof key);
    AesEcbCipher cipher;
    cipher.setKey(QByteArray(reinterpret_cast<const char *>(key), sizeof key));

    EVP_CIPHER *aes = EVP_CIPHER_fetch(nullptr, "AES-128-ECB", nullptr);
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex2(ctx, aes, key, nullptr, nullptr);

    for (int size : {1, 15, 16, 23, 64, 71, 256, 1000, 1024, 4096, 16384, 65536}) {
        const QByteArray body(size, 'b');
        const int padded = int(AesEcbCipher::paddedSize(size));
        std::vector<unsigned char> out(static_cast<size_t>(padded));
        // Enough bodies per run that a run is not a clock read.
        const int bodies = std::max(1, 65536 / padded);
        const auto evp = [&] {
            const auto *in = reinterpret_cast<const unsigned char *>(body.constData());
            for (int i = 0; i < bodies; ++i) {
                int n = 0;
                int last = 0;
                if (EVP_EncryptInit_ex(ctx, nullptr, nullptr, nullptr, nullptr) != 1
                    || EVP_EncryptUpdate(ctx, out.data(), &n, in, size) != 1
                    || EVP_EncryptFinal_ex(ctx, out.data() + n, &last) != 1 || n + last != padded)
                    std::abort();
            }
            g_sink = g_sink + out[0];
        };
        const auto ours = [&] {
            for (int i = 0; i < bodies; ++i) {
                if (!cipher.encrypt(body.constData(), body.size(), reinterpret_cast<char *>(out.data())))
                    std::abort();
            }
            g_sink = g_sink + out[0];
        };
        const bench::Ratios r = bench::interleaved(evp, ours, false);
        std::printf("  %-40d %8.3f %8.3f %8.3f %10.1f %10.1f\n", size, r.min, r.median, r.max,
                    r.workNs / bodies, r.baselineNs / bodies);
    }
    EVP_CIPHER_CTX_free(ctx);
    EVP_CIPHER_free(aes);
}

} // namespace

int main(int argc, char **argv)
{
    // "--encryption" runs the encryption figures only.
    const bool encryptionOnly = argc > 1 && std::strcmp(argv[1], "--encryption") == 0;
    std::printf("load before: %s\n", bench::loadAverage().c_str());
    if (!encryptionOnly)
        benchCutter();
    benchEncryption();
    std::printf("load after: %s\n", bench::loadAverage().c_str());
    return g_sink == 0xFFFFFFFFFFFFFFFFull ? 1 : 0;
}
