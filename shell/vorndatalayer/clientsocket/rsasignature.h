#pragma once

#include "vorndatalayer_global.h"

#include <QByteArray>

#include <openssl/types.h>

// RSA operations on PEM keys, all static. The padding (1, PKCS#1 v1.5) is
// used by all four operations; m_nResult holds the result of the last
// public_encrypt. Output buffers must hold the key size in bytes.
class VORNDATALAYER_EXPORT RSASignature
{
public:
    RSASignature() = default;
    ~RSASignature() = default;
    RSASignature(const RSASignature &) = default;
    RSASignature &operator=(const RSASignature &) = default;

    // Reads a NUL-terminated PEM public key (isPublic != 0, SubjectPublicKeyInfo)
    // or private key. Null on failure; the caller frees the key with EVP_PKEY_free.
    static EVP_PKEY *createRSA(unsigned char *key, int isPublic);

    // Each returns the output length, -1 when OpenSSL fails, or 0 when the key
    // cannot be read.
    static int public_encrypt(unsigned char *data, int length, unsigned char *key, unsigned char *out);
    static int private_decrypt(unsigned char *data, int length, unsigned char *key, unsigned char *out);
    static int private_encrypt(unsigned char *data, int length, unsigned char *key, unsigned char *out);
    static int public_decrypt(unsigned char *data, int length, unsigned char *key, unsigned char *out);

    // The quote server's public key as PEM text. The operator supplies it with
    // the installation as cfg/quoteserver_pubkey.pem beside the program, read
    // on first use; setServerPublicKey replaces it (tests install their own).
    static QByteArray serverPublicKey();
    static void setServerPublicKey(const QByteArray &pem);

    static int m_nPadding;
    static int m_nResult;
};
