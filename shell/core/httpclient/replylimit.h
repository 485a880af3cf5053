#pragma once

#include "vorncore_global.h"

#include <QByteArray>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>

// Stops a reply whose body passes maxBytes: at its headers when the length it
// declares is larger, otherwise as soon as the body passes it, however it is
// framed. The body is what was taken or what Qt has received, whichever is
// larger (each byte counted once): what take() handed over, what the reply
// holds untaken (bytesAvailable, checked at every readyRead and before each
// take) and what Qt reports received (downloadProgress): the owner's take
// may come late, or never when the connection ends first. Over plain http
// without a proxy libcurl answers (BoundedAccessManager), paused once the
// reply holds its read buffer even inside one chunk, and a larger declared
// length is refused by curl before the body; elsewhere Qt's socket reads
// at most 64 KiB ahead. The reply is aborted (it
// finishes with OperationCanceledError, within the call that stopped it);
// exceeded() then tells the owner to report kTooLargeError instead. The
// reply's read buffer is bounded (kReadAheadBytes), so that otherwise the
// network thread does not read far ahead: without that bound it reads a
// fast server's answer into memory as fast as the loopback goes, whatever
// the owner does. The owner takes the data as it arrives (readyRead),
// through take(): a byte is counted before the owner holds it.
// Lives as a child of the reply, on the reply's thread.
//
// Every request to the outside is made through prepare(): it asks for the
// answer as stored. An answer that comes compressed all the same is refused
// at its headers like one above its limit: its bytes are not what the owner
// asked for, and only inflated bytes could be counted against the limit.
class VORNCORE_EXPORT ReplySizeLimit : public QObject
{
    Q_OBJECT
public:
    // What a caller is told when an answer was stopped at its limit, or
    // came compressed.
    static constexpr QNetworkReply::NetworkError kTooLargeError = QNetworkReply::UnknownContentError;
    // How far the network thread may read ahead of the owner.
    static constexpr qint64 kReadAheadBytes = 256 * 1024;

    // Sets what every request of the program to the outside must carry.
    // Qt itself asks for gzip and deflate when a request names no
    // Accept-Encoding, and then inflates the answer inside the network
    // layer, before any owner or limit sees a byte: a megabyte of gzip
    // became a gigabyte there. A request that names its own encoding is
    // never inflated by Qt.
    static void prepare(QNetworkRequest &request);
    // True when the answer names a content coding other than identity.
    static bool isEncoded(const QNetworkReply *reply);

    // maxBytes <= 0: no byte limit; the read-ahead bound and the refusal of
    // a compressed answer hold all the same. Null only for a null reply.
    static ReplySizeLimit *watch(QNetworkReply *reply, qint64 maxBytes);
    // True when the reply was stopped at its limit or refused as compressed.
    static bool exceeded(const QNetworkReply *reply);

    bool isExceeded() const { return m_exceeded; }
    qint64 maxBytes() const { return m_maxBytes; }
    // Takes what the reply holds now and counts it with what was taken
    // before; empty once the reply was stopped, and past the limit it stops
    // the reply and returns nothing of what it read.
    QByteArray take();
    // All body bytes taken so far.
    qint64 taken() const { return m_taken; }
    // The body so far, each byte once, as the limit counts it: what was
    // taken and what the reply holds untaken, or what Qt reported received
    // when that is more.
    qint64 held() const;

private:
    ReplySizeLimit(QNetworkReply *reply, qint64 maxBytes);
    void check(qint64 bytes);
    void stop();

    QNetworkReply *m_reply;
    qint64 m_maxBytes;
    qint64 m_taken = 0;
    qint64 m_received = 0; // Qt's downloadProgress count
    bool m_exceeded = false;
};
