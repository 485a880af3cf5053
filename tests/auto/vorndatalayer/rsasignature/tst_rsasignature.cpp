/*
 * Checks the AES-ECB and RSA code against the openssl command line tool, so that a result is
 * judged by an independent implementation. initTestCase makes one RSA key pair that the later
 * tests share, as file paths for openssl and as PEM bytes for the code under test. Bodies, keys
 * and messages then go through both sides and the outputs are compared, or one side reads what the
 * other wrote. The RSA class also holds static state, its last result and the server key, which
 * carries over from one test to the next.
 */
#include "clientsocket/aesecbcipher.h"
#include "clientsocket/rsasignature.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QDir>
#include <QFile>
#include <QtTest>

#include <new>

namespace {

// The limit applies separately to the start and to the finish, so one openssl call can block for
// up to about a minute.
constexpr int kProcessTimeoutMs = 30000;

// Runs the openssl command; fails the test on a non-zero exit.
QByteArray openssl(const QStringList &args, const QByteArray &input = {})
{
    QProcess p;
    p.start(QStringLiteral("openssl"), args);
    if (!p.waitForStarted(kProcessTimeoutMs))
        return QByteArray("<no openssl>");
    p.write(input);
    // openssl reads its input up to end of file. Without closing this channel it would go on
    // waiting for more.
    p.closeWriteChannel();
    p.waitForFinished(kProcessTimeoutMs);
    // An exit code means something only after a normal exit, so a crash is tested for as well.
    // Failure is reported as a marker text in place of the output, which the callers' comparisons
    // then meet.
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning() << "openssl" << args << "failed:" << p.readAllStandardError();
        return QByteArray("<openssl failed>");
    }
    return p.readAllStandardOutput();
}

// The fixed seed gives the same bytes on each run, so a failing size can be repeated. Zero bytes
// can occur, as the range is 0 to 255.
QByteArray randomBytes(int n, quint32 seed)
{
    QRandomGenerator rng(seed);
    QByteArray out(n, Qt::Uninitialized);
    for (char &c : out)
        c = char(rng.bounded(256));
    return out;
}

// data() detaches a shared array first, so writing through the pointer leaves other copies alone.
// The pointer holds until the array is resized or destroyed. Keys are passed to the RSA calls
// without a length; the array's data ends in a zero byte.
unsigned char *u(QByteArray &bytes)
{
    return reinterpret_cast<unsigned char *>(bytes.data());
}

} // namespace

// Qt Test runs the private slots in the order declared here, after initTestCase, and calls each
// slot once per row of its _data partner.
class tst_RSASignature : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void aesFipsVector();
    void aesMatchesOpenssl_data();
    void aesMatchesOpenssl();
    void aesRefusesBadKeys_data();
    void aesRefusesBadKeys();
    void aesKeyLeavesNoTraceInTheObject();

    void publicEncryptDecryptsWithOpenssl_data();
    void publicEncryptDecryptsWithOpenssl();
    void privateDecryptReadsOpensslCiphertext();
    void privateEncryptMatchesOpensslSign();
    void tooLongInputFails();
    void unreadableKeys_data();
    void unreadableKeys();
    void serverKeyIsASetting();

private:
    // Deletes the folder with both key files when the test object goes, so the paths below are
    // good for the whole run.
    QTemporaryDir m_dir;
    QByteArray m_privatePem;
    QByteArray m_publicPem;
    QString m_privatePath;
    QString m_publicPath;
};

void tst_RSASignature::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_privatePath = m_dir.filePath(QStringLiteral("server.key"));
    m_publicPath = m_dir.filePath(QStringLiteral("server.pub"));
    // 1024 bits make a 128-byte modulus. The lengths expected further down follow from it: 128 for
    // each RSA block and 128 - 11 = 117 for the longest message.
    openssl({"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:1024", "-out", m_privatePath});
    openssl({"pkey", "-in", m_privatePath, "-pubout", "-out", m_publicPath});
    QFile priv(m_privatePath), pub(m_publicPath);
    QVERIFY(priv.open(QIODevice::ReadOnly));
    QVERIFY(pub.open(QIODevice::ReadOnly));
    m_privatePem = priv.readAll();
    m_publicPem = pub.readAll();
    QVERIFY(m_publicPem.startsWith("-----BEGIN PUBLIC KEY-----"));
}

void tst_RSASignature::aesFipsVector()
{
    const std::string key = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f").toStdString();
    const std::string plain = QByteArray::fromHex("00112233445566778899aabbccddeeff").toStdString();
    const QByteArray out = QByteArray::fromStdString(aesEcbEncrypt(key, plain));
    // The plaintext fills its block exactly, so padding adds a whole second block: 16 + 16 = 32.
    // The known vector covers the first block only, and openssl's output checks the second.
    QCOMPARE(out.size(), 32);
    QCOMPARE(out.left(16).toHex(), QByteArray("69c4e0d86a7b0430d8cdb78070b4c55a"));
    const QByteArray reference = openssl({"enc", "-aes-128-ecb", "-K", "000102030405060708090a0b0c0d0e0f"},
                                         QByteArray::fromStdString(plain));
    QCOMPARE(out.toHex(), reference.toHex());
}

void tst_RSASignature::aesMatchesOpenssl_data()
{
    QTest::addColumn<int>("keyBytes");
    QTest::addColumn<QList<int>>("bodySizes");
    // Sizes rise, fall and return to 0, so anything left over in the cipher from a longer body
    // would show in the next one.
    QTest::newRow("AES-128, one context for every body") << 16 << QList<int>{0, 15, 16, 17, 1, 31, 32, 33, 4096, 65536, 0};
    // Every way a body's last block is made: each size of the first three
    // blocks (exactly one block is 16), and around where small bodies are
    // padded in the output and large ones encrypted where they lie.
    QList<int> sizes;
    for (int size = 0; size <= 48; ++size)
        sizes << size;
    sizes << 63 << 64 << 65 << 79 << 127 << 128 << 129 << 479 << 480 << 481 << 495 << 496 << 497 << 511
          << 512 << 513 << 1000 << 1023 << 1025 << 65536 + 5;
    QTest::newRow("AES-128, every kind of last block") << 16 << sizes;
    QTest::newRow("AES-192") << 24 << QList<int>{0, 17};
    QTest::newRow("AES-256") << 32 << QList<int>{0, 17};
}

void tst_RSASignature::aesMatchesOpenssl()
{
    QFETCH(int, keyBytes);
    QFETCH(QList<int>, bodySizes);
    // Zero bytes in the key must survive as they are.
    QByteArray key = randomBytes(keyBytes, quint32(keyBytes));
    key[0] = '\0';
    key[keyBytes - 1] = '\0';
    const QString cipherName = QStringLiteral("-aes-%1-ecb").arg(keyBytes * 8);

    AesEcbCipher cipher;
    QVERIFY(cipher.setKey(key));
    for (int size : bodySizes) {
        // The seed depends on the size alone, so a size that comes twice gets the same body both
        // times.
        const QByteArray body = randomBytes(size, quint32(size) + 7);
        const QByteArray ours = cipher.encrypt(body);
        QCOMPARE(ours.size(), int(AesEcbCipher::paddedSize(size)));
        // Padding always adds 1 to 16 bytes: a body of 17 grows to 17 + 16 - 1 = 32, one of 16 to
        // 32, and an empty one to 16.
        QCOMPARE(ours.size(), size + 16 - size % 16);
        const QByteArray reference = openssl({"enc", cipherName, "-K", QString::fromLatin1(key.toHex())}, body);
        QVERIFY2(ours == reference, qPrintable(QStringLiteral("body of %1 bytes differs").arg(size)));
        QCOMPARE(QByteArray::fromStdString(aesEcbEncrypt(key.toStdString(), body.toStdString())), reference);
        // In place: the body in the buffer its ciphertext goes to.
        QByteArray inPlace = body;
        // Growing the array first makes room for the padding and separates it from body. Both
        // pointers in the next call then lead to the same buffer, as data() has nothing left to
        // detach.
        inPlace.resize(int(AesEcbCipher::paddedSize(size)));
        QVERIFY(cipher.encrypt(inPlace.constData(), size, inPlace.data()));
        QVERIFY2(inPlace == reference, qPrintable(QStringLiteral("body of %1 bytes in place differs").arg(size)));
    }
}

void tst_RSASignature::aesRefusesBadKeys_data()
{
    QTest::addColumn<int>("keyBytes");
    QTest::newRow("empty") << 0;
    QTest::newRow("15 bytes") << 15;
    QTest::newRow("17 bytes") << 17;
    // A multiple of 16, yet none of the AES key lengths 16, 24 and 32.
    QTest::newRow("64 bytes") << 64;
}

void tst_RSASignature::aesRefusesBadKeys()
{
    QFETCH(int, keyBytes);
    const std::string key(size_t(keyBytes), 'k');
    // Empty output can stand for refusal because a successful encryption gives at least 16 bytes,
    // even for an empty body.
    QVERIFY(aesEcbEncrypt(key, "some body").empty());
    AesEcbCipher cipher;
    QVERIFY(!cipher.setKey(QByteArray::fromStdString(key)));
    QVERIFY(cipher.encrypt(QByteArray("some body")).isEmpty());
}

// What the cipher keeps of a key in its own object (the padding block's
// ciphertext, which only the key gives) is wiped as the cipher goes: the
// next user of that memory finds no trace of it.
void tst_RSASignature::aesKeyLeavesNoTraceInTheObject()
{
    const QByteArray key = randomBytes(16, 99);
    AesEcbCipher reference;
    QVERIFY(reference.setKey(key));
    // An empty body is the padding block alone.
    const QByteArray padCipher = reference.encrypt(QByteArray());
    // contains() is true for an empty pattern, so the length is settled before the searches below
    // rely on it.
    QCOMPARE(padCipher.size(), 16);

    // The test owns this memory, so its bytes can still be read once the object in it has been
    // destroyed.
    alignas(AesEcbCipher) unsigned char storage[sizeof(AesEcbCipher)];
    auto *cipher = new (storage) AesEcbCipher;
    QVERIFY(cipher->setKey(key));
    // Shows that the search does find the block while the cipher lives; otherwise its absence
    // afterwards would prove nothing.
    QVERIFY(QByteArray(reinterpret_cast<const char *>(storage), sizeof storage).contains(padCipher));
    cipher->~AesEcbCipher();
    QVERIFY(!QByteArray(reinterpret_cast<const char *>(storage), sizeof storage).contains(padCipher));
}

void tst_RSASignature::publicEncryptDecryptsWithOpenssl_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("first-connect request with zero bytes in the key")
        << QByteArray::fromHex("0a10" "00112233000000007788990000aabb00");
    QTest::newRow("one byte") << QByteArray("x");
    // Padding takes at least 11 of the 128 bytes, which leaves 117.
    QTest::newRow("largest for PKCS#1 v1.5 and 1024 bits") << randomBytes(117, 3);
}

void tst_RSASignature::publicEncryptDecryptsWithOpenssl()
{
    QFETCH(QByteArray, message);
    QByteArray data = message;
    QByteArray out(4098, '\0');
    const int n = RSASignature::public_encrypt(u(data), data.size(), u(m_publicPem), u(out));
    QCOMPARE(n, 128);
    QCOMPARE(RSASignature::m_nResult, 128);
    // Only the first n bytes of the larger buffer are ciphertext, and openssl must be given no
    // more than those.
    const QByteArray plain = openssl(
        {"pkeyutl", "-decrypt", "-inkey", m_privatePath, "-pkeyopt", "rsa_padding_mode:pkcs1"}, out.left(n));
    QCOMPARE(plain.toHex(), message.toHex());

    QByteArray again(4098, '\0');
    RSASignature::public_encrypt(u(data), data.size(), u(m_publicPem), u(again));
    QVERIFY2(again.left(n) != out.left(n), "PKCS#1 v1.5 encryption must be randomised");
}

void tst_RSASignature::privateDecryptReadsOpensslCiphertext()
{
    const QByteArray message("session key material");
    QByteArray cipher = openssl({"pkeyutl", "-encrypt", "-pubin", "-inkey", m_publicPath, "-pkeyopt",
                                 "rsa_padding_mode:pkcs1"},
                                message);
    // Also stops the test here if openssl() returned a failure marker.
    QCOMPARE(cipher.size(), 128);
    QByteArray out(4098, '\0');
    const int n = RSASignature::private_decrypt(u(cipher), cipher.size(), u(m_privatePem), u(out));
    QCOMPARE(n, message.size());
    QCOMPARE(out.left(n), message);
}

void tst_RSASignature::privateEncryptMatchesOpensslSign()
{
    const QByteArray message("block signed with type-1 padding");
    QByteArray data = message;
    QByteArray out(4098, '\0');
    const int n = RSASignature::private_encrypt(u(data), data.size(), u(m_privatePem), u(out));
    QCOMPARE(n, 128);
    const QByteArray reference = openssl(
        {"pkeyutl", "-sign", "-inkey", m_privatePath, "-pkeyopt", "rsa_padding_mode:pkcs1"}, message);
    // Type-1 padding has no random part, so the two blocks can be compared byte for byte, unlike
    // the output of public_encrypt.
    QCOMPARE(out.left(n).toHex(), reference.toHex());

    QByteArray signature = out.left(n);
    QByteArray recovered(4098, '\0');
    const int m = RSASignature::public_decrypt(u(signature), signature.size(), u(m_publicPem), u(recovered));
    QCOMPARE(m, message.size());
    QCOMPARE(recovered.left(m), message);
}

void tst_RSASignature::tooLongInputFails()
{
    QByteArray data = randomBytes(118, 5);
    QByteArray out(4098, '\0');
    // Cleared first, so the -1 found below must come from this call.
    RSASignature::m_nResult = 0;
    QCOMPARE(RSASignature::public_encrypt(u(data), data.size(), u(m_publicPem), u(out)), -1);
    QCOMPARE(RSASignature::m_nResult, -1);
}

void tst_RSASignature::unreadableKeys_data()
{
    QTest::addColumn<QByteArray>("publicKey");
    QTest::addColumn<QByteArray>("privateKey");
    QTest::newRow("empty") << QByteArray("") << QByteArray("");
    QTest::newRow("garbage") << QByteArray("-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n")
                             << QByteArray("not a key");
    // Rows are built after initTestCase has run, so the key members are already filled.
    QTest::newRow("each the other kind") << m_privatePem << m_publicPem;
    QTest::newRow("truncated") << m_publicPem.left(100) << m_privatePem.left(300);
}

void tst_RSASignature::unreadableKeys()
{
    QFETCH(QByteArray, publicKey);
    QFETCH(QByteArray, privateKey);
    QByteArray data("x");
    QByteArray out(4098, '\0');
    // A value that differs from both 0 and -1 shows that an unreadable key returns 0 without
    // touching the stored result, whereas input that is too long stores -1.
    RSASignature::m_nResult = 7;
    QCOMPARE(RSASignature::public_encrypt(u(data), data.size(), u(publicKey), u(out)), 0);
    QCOMPARE(RSASignature::m_nResult, 7);
    QCOMPARE(RSASignature::public_decrypt(u(data), data.size(), u(publicKey), u(out)), 0);
    QCOMPARE(RSASignature::private_decrypt(u(data), data.size(), u(privateKey), u(out)), 0);
    QCOMPARE(RSASignature::private_encrypt(u(data), data.size(), u(privateKey), u(out)), 0);
    QVERIFY(!RSASignature::createRSA(nullptr, 1));
}

void tst_RSASignature::serverKeyIsASetting()
{
    // The installation's key file is read on first use (nothing earlier in
    // this process asked for the server key).
    QDir(QCoreApplication::applicationDirPath()).mkpath(QStringLiteral("cfg"));
    QFile installed(QCoreApplication::applicationDirPath() + QStringLiteral("/cfg/quoteserver_pubkey.pem"));
    // The build folder may be one the run command installed the sample's key
    // into: that key is put aside for the test and back after it.
    const QString aside = installed.fileName() + QStringLiteral(".aside");
    // QFile::rename does not overwrite, so a leftover file of this name would make the move below
    // fail.
    QFile::remove(aside);
    const bool hadOne = installed.exists();
    QVERIFY(!hadOne || QFile::rename(installed.fileName(), aside));
    // A failed check returns from the function at once, so the restore is tied to leaving the
    // scope. The test's own file is removed first to free the name.
    const auto putBack = qScopeGuard([&] {
        if (hadOne) {
            QFile::remove(installed.fileName());
            QFile::rename(aside, installed.fileName());
        }
    });
    QVERIFY(installed.open(QIODevice::WriteOnly));
    installed.write(m_publicPem);
    // Closing flushes the key to disk before serverPublicKey() reads it.
    installed.close();
    const QByteArray fromFile = RSASignature::serverPublicKey();
    installed.remove();
    QCOMPARE(fromFile, m_publicPem);

    // The key from the file is in use by now, so getting an empty one back shows that a setting
    // replaces it, even an empty setting.
    RSASignature::setServerPublicKey(QByteArray());
    QCOMPARE(RSASignature::serverPublicKey(), QByteArray());
    RSASignature::setServerPublicKey(m_publicPem);
    QCOMPARE(RSASignature::serverPublicKey(), m_publicPem);
}

// Creates a QCoreApplication without a GUI, which applicationDirPath() above depends on.
QTEST_GUILESS_MAIN(tst_RSASignature)
#include "tst_rsasignature.moc"
