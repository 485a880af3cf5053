/*
 * Loads RSA keys from PEM text and runs four operations on them through OpenSSL's EVP interface.
 * The public calls hand run an operation, a key half and a logging choice; run gets its key from
 * createRSA and releases it on return. The padding comes from the shared m_nPadding, read on each
 * call, so a change there affects later calls too. The server's key sits apart in one cached
 * store, which serverPublicKey fills from disk on first use and setServerPublicKey overwrites.
 */
#include "rsasignature.h"

#include <QCoreApplication>
#include <QFile>

#include <QDebug>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <memory>

int RSASignature::m_nPadding = RSA_PKCS1_PADDING;
int RSASignature::m_nResult = -1;

namespace {

struct PkeyFree
{
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
struct PkeyCtxFree
{
    void operator()(EVP_PKEY_CTX *ctx) const { EVP_PKEY_CTX_free(ctx); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;
using PkeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree>;

// Never prompt on a terminal for the pass phrase of an encrypted key.
int noPassphrase(char *, int, int, void *)
{
    // A negative length tells OpenSSL that no pass phrase is available, so an encrypted key fails
    // to load and createRSA returns null.
    return -1;
}

enum class Operation { Encrypt, Decrypt, Sign, VerifyRecover };

constexpr qint64 kMaxKeyFileBytes = 16 * 1024;

struct ServerKeyStore
{
    QByteArray pem;
    // True once pem is settled, even when it is empty, so a missing file is not looked for again.
    bool known = false;
};

ServerKeyStore &serverKeyStore()
{
    static ServerKeyStore store;
    return store;
}

// No key is built in: the server operator's key comes with the installation
// as a PEM file in the configuration folder.
QByteArray readInstalledServerKey()
{
    // The folder path needs the application object. serverPublicKey keeps the empty result, so its
    // first call has to come after that object exists.
    if (!QCoreApplication::instance())
        return QByteArray();
    QFile file(QCoreApplication::applicationDirPath() + QStringLiteral("/cfg/quoteserver_pubkey.pem"));
    // An unopened QFile reports the size on disk, so an oversized file is refused before it is
    // read; exactly 16384 bytes still pass.
    if (file.size() > kMaxKeyFileBytes || !file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// The key is loaded before the arguments are checked, so an unreadable key gives 0 even when data
// or out is null.
int run(Operation op, unsigned char *data, int length, unsigned char *key, int isPublic, unsigned char *out,
        bool logSize)
{
    PkeyPtr pkey(RSASignature::createRSA(key, isPublic));
    if (!pkey)
        return 0;
    if (logSize)
        qDebug() << "RSA key size:" << EVP_PKEY_get_size(pkey.get());
    if (!data || length < 0 || !out)
        return -1;

    PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, pkey.get(), nullptr));
    if (!ctx)
        return -1;
    int ok = 0;
    switch (op) {
    case Operation::Encrypt:
        ok = EVP_PKEY_encrypt_init(ctx.get());
        break;
    case Operation::Decrypt:
        ok = EVP_PKEY_decrypt_init(ctx.get());
        break;
    case Operation::Sign:
        ok = EVP_PKEY_sign_init(ctx.get());
        break;
    case Operation::VerifyRecover:
        ok = EVP_PKEY_verify_recover_init(ctx.get());
        break;
    }
    // The padding can only be set once an init call has given the context its operation.
    if (ok != 1 || EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSASignature::m_nPadding) != 1)
        return -1;

    // Callers size their buffers for the key, as with the classic RSA calls.
    size_t outLength = size_t(EVP_PKEY_get_size(pkey.get()));
    const auto *in = data;
    const auto inLength = size_t(length);
    // outLength goes in as the room in out and comes back as the bytes written: 256 at first for a
    // 2048-bit key.
    switch (op) {
    case Operation::Encrypt:
        ok = EVP_PKEY_encrypt(ctx.get(), out, &outLength, in, inLength);
        break;
    case Operation::Decrypt:
        ok = EVP_PKEY_decrypt(ctx.get(), out, &outLength, in, inLength);
        break;
    // No digest is set, so data is padded and signed as given, without hashing. PKCS#1 padding
    // takes 11 bytes, which leaves 245 for data with a 2048-bit key.
    case Operation::Sign:
        ok = EVP_PKEY_sign(ctx.get(), out, &outLength, in, inLength);
        break;
    case Operation::VerifyRecover:
        ok = EVP_PKEY_verify_recover(ctx.get(), out, &outLength, in, inLength);
        break;
    }
    return ok == 1 ? int(outLength) : -1;
}

} // namespace

EVP_PKEY *RSASignature::createRSA(unsigned char *key, int isPublic)
{
    BIO *bio = key ? BIO_new_mem_buf(key, -1) : nullptr;
    if (!bio) {
        qDebug() << "Failed to create key BIO";
        return nullptr;
    }
    EVP_PKEY *pkey = isPublic ? PEM_read_bio_PUBKEY(bio, nullptr, noPassphrase, nullptr)
                              : PEM_read_bio_PrivateKey(bio, nullptr, noPassphrase, nullptr);
    BIO_free(bio);
    // The PEM readers accept other key types too, such as EC, which the RSA padding call in run
    // could not use.
    if (pkey && !EVP_PKEY_is_a(pkey, "RSA")) {
        EVP_PKEY_free(pkey);
        pkey = nullptr;
    }
    if (!pkey)
        qDebug() << "Failed to create RSA";
    return pkey;
}

int RSASignature::public_encrypt(unsigned char *data, int length, unsigned char *key, unsigned char *out)
{
    // An RSA ciphertext is never empty, so 0 can only mean an unreadable key.
    const int result = run(Operation::Encrypt, data, length, key, 1, out, false);
    // A failed encryption stores -1, while an unreadable key leaves the former value in place.
    if (result != 0)
        m_nResult = result;
    return result;
}

int RSASignature::private_decrypt(unsigned char *data, int length, unsigned char *key, unsigned char *out)
{
    return run(Operation::Decrypt, data, length, key, 0, out, false);
}

int RSASignature::private_encrypt(unsigned char *data, int length, unsigned char *key, unsigned char *out)
{
    return run(Operation::Sign, data, length, key, 0, out, true);
}

int RSASignature::public_decrypt(unsigned char *data, int length, unsigned char *key, unsigned char *out)
{
    return run(Operation::VerifyRecover, data, length, key, 1, out, true);
}

QByteArray RSASignature::serverPublicKey()
{
    ServerKeyStore &store = serverKeyStore();
    if (!store.known) {
        store.pem = readInstalledServerKey();
        store.known = true;
    }
    return store.pem;
}

void RSASignature::setServerPublicKey(const QByteArray &pem)
{
    ServerKeyStore &store = serverKeyStore();
    store.pem = pem;
    // Keeps serverPublicKey from reading the file over this key.
    store.known = true;
}
