#pragma once

#include "vorncore_global.h"

#include <QNetworkReply>
#include <QObject>

// Stops a reply whose body passes maxBytes: at its headers when the length it
// declares is larger, otherwise as soon as the bytes received pass it. The
// reply is aborted (it finishes with OperationCanceledError); exceeded() then
// tells the owner to report kTooLargeError instead. The reply's read buffer
// is bounded (kReadAheadBytes), so the network thread never reads far ahead:
// without that bound it reads a fast server's answer into memory as fast as
// the loopback goes, whatever the owner does. The owner must therefore take
// the data as it arrives (readyRead) and tell the total through
// noteReceived. Lives as a child of the reply, on the reply's thread.
class VORNCORE_EXPORT ReplySizeLimit : public QObject
{
    Q_OBJECT
public:
    // What a caller is told when an answer was stopped at its limit.
    static constexpr QNetworkReply::NetworkError kTooLargeError = QNetworkReply::UnknownContentError;
    // How far the network thread may read ahead of the owner.
    static constexpr qint64 kReadAheadBytes = 256 * 1024;

    // maxBytes <= 0: no limit.
    static ReplySizeLimit *watch(QNetworkReply *reply, qint64 maxBytes);
    // True when the reply was stopped at its limit.
    static bool exceeded(const QNetworkReply *reply);

    bool isExceeded() const { return m_exceeded; }
    // All body bytes taken from the reply so far; past the limit it is stopped.
    void noteReceived(qint64 bytes) { check(bytes); }

private:
    ReplySizeLimit(QNetworkReply *reply, qint64 maxBytes);
    void check(qint64 bytes);

    QNetworkReply *m_reply;
    qint64 m_maxBytes;
    bool m_exceeded = false;
};
