// Throughput of the quote link's hot paths, each as a ratio to baselines
// measured in the same run: cutting received bytes into frames (against
// memcpy of the same bytes) and encrypting request bodies (against memcpy and
// against OpenSSL's own EVP AES-128-ECB on one context).
//
// Run the optimised build: build/bin/bench_quotelink

#include "clientsocket/aesecbcipher.h"
#include "clientsocket/framecutter.h"
#include "clientsocket/pack.h"

#include <QByteArray>
#include <QtEndian>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace {

constexpr auto kMinRunTime = std::chrono::milliseconds(200);
constexpr int kRepeats = 3;
constexpr int kFrameBodyBytes = 1024 - 20;
constexpr qsizetype kStreamBytes = 32 * 1024 * 1024;
constexpr qsizetype kByteStreamBytes = 2 * 1024 * 1024;
constexpr qsizetype kBigChunk = 64 * 1024;

volatile quint64 g_sink = 0;

// Best bytes-per-second of a few runs of `pass`, which handles `bytes` bytes.
double bestRate(qsizetype bytes, const std::function<void()> &pass)
{
    double best = 0;
    for (int r = 0; r < kRepeats; ++r) {
        const auto start = std::chrono::steady_clock::now();
        qint64 passes = 0;
        std::chrono::duration<double> elapsed{};
        do {
            pass();
            ++passes;
            elapsed = std::chrono::steady_clock::now() - start;
        } while (elapsed < kMinRunTime);
        best = std::max(best, double(bytes) * double(passes) / elapsed.count());
    }
    return best;
}

QByteArray frameStream(qsizetype bytes)
{
    QByteArray body(kFrameBodyBytes, 'q');
    char header[20];
    QByteArray stream;
    stream.reserve(int(bytes));
    quint32 seq = 0;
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
    std::printf("Frame cutter (1 KB frames)\n");
    const QByteArray stream = frameStream(kStreamBytes);
    // The cutter copies every body out of the chunk into memory of its own, so
    // the fair baseline copies the whole stream, chunk by chunk, to memory.
    std::vector<char> dst(static_cast<size_t>(stream.size()));
    const double memcpyRate = bestRate(stream.size(), [&] {
        for (qsizetype pos = 0; pos < stream.size(); pos += kBigChunk) {
            const auto n = std::min(kBigChunk, stream.size() - pos);
            std::memcpy(dst.data() + pos, stream.constData() + pos, size_t(n));
        }
        g_sink = g_sink + quint8(dst[size_t(stream.size()) - 1]);
    });

    quint64 frames = 0;
    FrameCutter cutter([&frames](const Pack_ &pack) { frames += pack.body.size() > 0; });
    const double bigRate = bestRate(stream.size(), [&] {
        for (qsizetype pos = 0; pos < stream.size(); pos += kBigChunk)
            cutter.feed(stream.constData() + pos, std::min(kBigChunk, stream.size() - pos));
    });

    const QByteArray small = stream.left(int(kByteStreamBytes - kByteStreamBytes % 1024));
    const double byteRate = bestRate(small.size(), [&] {
        for (qsizetype pos = 0; pos < small.size(); ++pos)
            cutter.feed(small.constData() + pos, 1);
    });
    g_sink = g_sink + frames;

    std::printf("  memcpy of the stream        %9.1f MB/s  (baseline)\n", memcpyRate / 1e6);
    std::printf("  cutter, 64 KB chunks        %9.1f MB/s  %.2f x memcpy\n", bigRate / 1e6, bigRate / memcpyRate);
    std::printf("  cutter, 1-byte chunks       %9.1f MB/s  %.3f x memcpy\n", byteRate / 1e6, byteRate / memcpyRate);
}

void benchEncryption()
{
    std::printf("\nBody encryption, AES-128-ECB with PKCS#7 padding\n");
    std::printf("  %8s %12s %12s %12s %10s %10s\n", "body", "ours MB/s", "EVP MB/s", "memcpy MB/s",
                "/EVP", "/memcpy");
    unsigned char key[16];
    RAND_bytes(key, sizeof key);
    AesEcbCipher cipher;
    cipher.setKey(QByteArray(reinterpret_cast<const char *>(key), sizeof key));

    EVP_CIPHER *aes = EVP_CIPHER_fetch(nullptr, "AES-128-ECB", nullptr);
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex2(ctx, aes, key, nullptr, nullptr);
    EVP_CIPHER_CTX_set_padding(ctx, 0);

    for (int size : {16, 64, 256, 1024, 4096, 16384, 65536}) {
        QByteArray body(size, 'b');
        std::vector<char> out(size_t(AesEcbCipher::paddedSize(size)));
        // OpenSSL's own figure: one call over the padded size on a context
        // kept across bodies.
        const int padded = int(AesEcbCipher::paddedSize(size));
        std::vector<unsigned char> in(size_t(padded), 'b');
        const double evp = bestRate(size, [&] {
            int n = 0;
            EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char *>(out.data()), &n, in.data(), padded);
            g_sink = g_sink + quint8(out[0]);
        });
        const double ours = bestRate(size, [&] {
            cipher.encrypt(body.constData(), body.size(), out.data());
            g_sink = g_sink + quint8(out[0]);
        });
        const double copy = bestRate(size, [&] {
            std::memcpy(out.data(), body.constData(), size_t(size));
            g_sink = g_sink + quint8(out[0]);
        });
        std::printf("  %8d %12.1f %12.1f %12.1f %10.2f %10.3f\n", size, ours / 1e6, evp / 1e6, copy / 1e6,
                    ours / evp, ours / copy);
    }
    EVP_CIPHER_CTX_free(ctx);
    EVP_CIPHER_free(aes);
}

} // namespace

int main()
{
    benchCutter();
    benchEncryption();
    return g_sink == 0xFFFFFFFFFFFFFFFFull ? 1 : 0;
}
