#include "aesecbcipher.h"

#include <openssl/evp.h>

#include <cstring>
#include <limits>

namespace {

const unsigned char kFullPadBlock[AesEcbCipher::kBlockSize] = {16, 16, 16, 16, 16, 16, 16, 16,
                                                                16, 16, 16, 16, 16, 16, 16, 16};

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
    EVP_CIPHER_CTX_free(m_ctx);
    EVP_CIPHER_free(m_cipher);
}

void AesEcbCipher::clearKey()
{
    if (m_ctx)
        EVP_CIPHER_CTX_reset(m_ctx);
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
    m_hasKey = true;
    return true;
}

bool AesEcbCipher::encrypt(const char *plain, qsizetype size, char *out)
{
    if (!m_hasKey || size < 0 || size > std::numeric_limits<int>::max() - kBlockSize)
        return false;
    auto *dst = reinterpret_cast<unsigned char *>(out);
    const int whole = int(size - size % kBlockSize);
    const int rest = int(size) - whole;
    const int pad = kBlockSize - rest;

    // The padding block is built before the cipher runs over the body, so its
    // fresh stores have retired by the time the cipher reads them.
    unsigned char partial[kBlockSize];
    const unsigned char *last = kFullPadBlock;
    if (rest > 0) {
        std::memcpy(partial, plain + whole, size_t(rest));
        std::memset(partial + rest, pad, size_t(pad));
        last = partial;
    }
    int written = 0;
    if (whole > 0
        && (EVP_EncryptUpdate(m_ctx, dst, &written, reinterpret_cast<const unsigned char *>(plain), whole) != 1
            || written != whole))
        return false;
    return EVP_EncryptUpdate(m_ctx, dst + whole, &written, last, kBlockSize) == 1 && written == kBlockSize;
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
