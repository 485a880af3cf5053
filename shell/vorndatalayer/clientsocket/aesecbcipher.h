#pragma once

#include "vorndatalayer_global.h"

#include <QByteArray>

#include <string>

struct evp_cipher_ctx_st;
struct evp_cipher_st;

// AES in ECB mode with PKCS#7 padding under one key, keeping one cipher
// context for every body it encrypts. Not thread-safe; one per connection.
class VORNDATALAYER_EXPORT AesEcbCipher
{
public:
    static constexpr int kBlockSize = 16;

    AesEcbCipher();
    ~AesEcbCipher();
    AesEcbCipher(const AesEcbCipher &) = delete;
    AesEcbCipher &operator=(const AesEcbCipher &) = delete;

    // Accepts 16, 24 or 32 key bytes (AES-128/192/256); anything else leaves
    // the cipher without a key and returns false.
    bool setKey(const QByteArray &key);
    bool hasKey() const { return m_hasKey; }
    void clearKey();

    // Ciphertext size for a plain text of `size` bytes: always one to sixteen
    // bytes of padding.
    static qsizetype paddedSize(qsizetype size) { return size + kBlockSize - size % kBlockSize; }

    // Writes paddedSize(size) bytes to `out`, which is either `plain` itself
    // or does not overlap it. False without a key or on an OpenSSL failure.
    bool encrypt(const char *plain, qsizetype size, char *out);
    // Empty on failure.
    QByteArray encrypt(const QByteArray &plain);

private:
    evp_cipher_ctx_st *m_ctx = nullptr;
    evp_cipher_st *m_cipher = nullptr;
    // The last block of every body of whole blocks, encrypted under the key.
    unsigned char m_padCipher[kBlockSize] = {};
    bool m_hasKey = false;
};

// One-shot form: a key OpenSSL refuses yields an empty result.
VORNDATALAYER_EXPORT std::string aesEcbEncrypt(const std::string &key, const std::string &plain);
