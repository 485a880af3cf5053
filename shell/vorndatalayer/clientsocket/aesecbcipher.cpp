#include "aesecbcipher.h"

#include <QtEndian>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr int kBlockSize = AesEcbCipher::kBlockSize;
// Up to here copying the body costs less than a second call into the cipher.
constexpr int kInPlaceLimit = 512;

const unsigned char kFullPadBlock[kBlockSize] = {16, 16, 16, 16, 16, 16, 16, 16,
                                                 16, 16, 16, 16, 16, 16, 16, 16};

// Each block is written by one 16-byte store: the cipher reads it back
// at once, and a read that spans several smaller fresh stores waits for
// them to reach the cache.
inline void storeBlock(unsigned char *dst, quint64 low, quint64 high)
{
#if defined(__SSE2__) && Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    _mm_storeu_si128(reinterpret_cast<__m128i *>(dst), _mm_set_epi64x(qint64(high), qint64(low)));
#else
    qToLittleEndian(low, dst);
    qToLittleEndian(high, dst + 8);
#endif
}

void copyBlocks(const unsigned char *src, int bytes, unsigned char *dst)
{
    for (int offset = 0; offset < bytes; offset += kBlockSize) {
#if defined(__SSE2__)
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + offset),
                         _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + offset)));
#else
        std::memcpy(dst + offset, src + offset, kBlockSize);
#endif
    }
}

// Whole blocks through the cipher in one call; without padding the context
// holds nothing back.
bool cipherBlocks(EVP_CIPHER_CTX *ctx, unsigned char *out, const unsigned char *in, int bytes)
{
    int written = 0;
    return EVP_EncryptUpdate(ctx, out, &written, in, bytes) == 1 && written == bytes;
}

// The last block of a body whose size is not a multiple of the block: its
// last `size % 16` bytes, then PKCS#7 padding. Read without touching a byte
// outside the body.
void storeLastBlock(const unsigned char *body, qsizetype size, unsigned char *dst)
{
    const int rest = int(size % kBlockSize);
    const int pad = kBlockSize - rest;
    const unsigned char *tail = body + size - rest;
    quint64 low = 0;
    quint64 high = 0;
    if (size >= kBlockSize) {
        // The sixteen bytes that end the body, shifted down to its tail.
        const quint64 a = qFromLittleEndian<quint64>(body + size - 16);
        const quint64 b = qFromLittleEndian<quint64>(body + size - 8);
        const int shift = pad * 8;
        if (shift >= 64) {
            low = b >> (shift - 64);
        } else {
            low = (a >> shift) | (b << (64 - shift));
            high = b >> shift;
        }
    } else if (rest >= 8) {
        low = qFromLittleEndian<quint64>(tail);
        if (rest > 8)
            high = qFromLittleEndian<quint64>(tail + rest - 8) >> (pad * 8);
    } else if (rest >= 4) {
        low = quint64(qFromLittleEndian<quint32>(tail))
            | quint64(qFromLittleEndian<quint32>(tail + rest - 4)) << ((rest - 4) * 8);
    } else {
        low = quint64(tail[0]) | quint64(tail[rest / 2]) << (rest / 2 * 8)
            | quint64(tail[rest - 1]) << ((rest - 1) * 8);
    }
    const quint64 fill = quint64(pad) * 0x0101010101010101ull;
    const quint64 lowKeep = rest >= 8 ? ~quint64(0) : (quint64(1) << (rest * 8)) - 1;
    const quint64 highKeep = rest > 8 ? (quint64(1) << ((rest - 8) * 8)) - 1 : 0;
    storeBlock(dst, (low & lowKeep) | (fill & ~lowKeep), (high & highKeep) | (fill & ~highKeep));
}

const char *cipherName(int keyBytes)
{
    switch (keyBytes) {
    case 16:
        return "AES-128-ECB";
    case 24:
        return "AES-192-ECB";
    case 32:
        return "AES-256-ECB";
    default:
        return nullptr;
    }
}

} // namespace

AesEcbCipher::AesEcbCipher()
    : m_ctx(EVP_CIPHER_CTX_new())
{
}

AesEcbCipher::~AesEcbCipher()
{
    // The context's key schedule is cleansed by OpenSSL as it is reset and
    // freed; the padding block's ciphertext is ours to wipe.
    clearKey();
    EVP_CIPHER_CTX_free(m_ctx);
    EVP_CIPHER_free(m_cipher);
}

void AesEcbCipher::clearKey()
{
    if (m_ctx)
        EVP_CIPHER_CTX_reset(m_ctx);
    OPENSSL_cleanse(m_padCipher, sizeof m_padCipher);
    m_hasKey = false;
}

bool AesEcbCipher::setKey(const QByteArray &key)
{
    clearKey();
    const char *name = cipherName(key.size());
    if (!name || !m_ctx)
        return false;
    if (!m_cipher || EVP_CIPHER_get_key_length(m_cipher) != key.size()) {
        EVP_CIPHER_free(m_cipher);
        m_cipher = EVP_CIPHER_fetch(nullptr, name, nullptr);
        if (!m_cipher)
            return false;
    }
    if (EVP_EncryptInit_ex2(m_ctx, m_cipher, reinterpret_cast<const unsigned char *>(key.constData()),
                            nullptr, nullptr)
        != 1)
        return false;
    // Padding is ours: with whole blocks only, ECB keeps no state between
    // calls, so the context never needs a Final/re-init per body.
    EVP_CIPHER_CTX_set_padding(m_ctx, 0);
    if (!cipherBlocks(m_ctx, m_padCipher, kFullPadBlock, kBlockSize))
        return false;
    m_hasKey = true;
    return true;
}

bool AesEcbCipher::encrypt(const char *plain, qsizetype size, char *out)
{
    if (!m_hasKey || size < 0 || size > std::numeric_limits<int>::max() - kBlockSize)
        return false;
    const auto *src = reinterpret_cast<const unsigned char *>(plain);
    auto *dst = reinterpret_cast<unsigned char *>(out);
    const int rest = int(size % kBlockSize);
    const int whole = int(size) - rest;
    const int total = whole + kBlockSize;

    // A call into the cipher costs as much as a few blocks, so a body is one
    // call. A body of whole blocks ends in the block of sixteen 16s, whose
    // ciphertext under this key is known.
    if (rest == 0) {
        if (whole > 0 && !cipherBlocks(m_ctx, dst, src, whole))
            return false;
        std::memcpy(dst + whole, m_padCipher, kBlockSize);
        return true;
    }
    // A small body is copied into the output with its padding and
    // encrypted there (ECB allows exactly the same input and output).
    if (total <= kInPlaceLimit) {
        copyBlocks(src, whole, dst);
        storeLastBlock(src, size, dst + whole);
        return cipherBlocks(m_ctx, dst, dst, total);
    }
    // A large one is encrypted where it lies; only its last block is made.
    alignas(16) unsigned char last[kBlockSize];
    storeLastBlock(src, size, last);
    const bool ok = cipherBlocks(m_ctx, dst, src, whole) && cipherBlocks(m_ctx, dst + whole, last, kBlockSize);
    OPENSSL_cleanse(last, sizeof last);
    return ok;
}

QByteArray AesEcbCipher::encrypt(const QByteArray &plain)
{
    QByteArray out(int(paddedSize(plain.size())), Qt::Uninitialized);
    if (!encrypt(plain.constData(), plain.size(), out.data()))
        return QByteArray();
    return out;
}

std::string aesEcbEncrypt(const std::string &key, const std::string &plain)
{
    AesEcbCipher cipher;
    if (!cipher.setKey(QByteArray::fromStdString(key)))
        return std::string();
    std::string out(size_t(AesEcbCipher::paddedSize(qsizetype(plain.size()))), '\0');
    if (!cipher.encrypt(plain.data(), qsizetype(plain.size()), out.data()))
        return std::string();
    return out;
}
