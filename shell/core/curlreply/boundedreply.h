#pragma once

#include "httpclient/heldreply.h"
#include "vorncurlreply_global.h"

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPair>
#include <QPointer>

class BoundedAccessManager;
class CurlMulti;

// One request over plain http without a proxy (BoundedAccessManager
// decides), carried out by libcurl on the manager's thread and event loop.
// curl hands each piece of the body to the reply, which takes it only while
// what it holds for its reader is below its read buffer size
// (setReadBufferSize; 0: no bound) and otherwise pauses the transfer until
// the reader has taken: so the reader, and a ReplySizeLimit on it, see
// every byte before more is read, however the answer is framed.
// Redirects are followed here as the request's policy asks and as Qt
// follows them; one that leaves what curl answers (https) is carried on by
// Qt's own layer, whose answer is passed on under the same bound. Errors
// are reported with the codes Qt gives for the same end.
class VORNCURLREPLY_EXPORT BoundedReply : public HeldReply
{
    Q_OBJECT
public:
    // What curl hands over at most in one piece (its receive buffer).
    static constexpr long kDeliveryBytes = 256 * 1024;
    // The connection's send buffer: what the kernel holds of an upload that
    // the server has not taken. Without it the loopback's and a LAN's
    // buffer grows to megabytes, and a slow server's upload seems sent long
    // before it is, for its progress and for a stall rule alike.
    static constexpr int kSendBufferBytes = 64 * 1024;
    // curl reads interim answers (1xx) without end and leaves the head's
    // size to its caller: a server sends one 100 Continue, perhaps a 103
    // Early Hints; real heads are a few KiB in some 20 lines. All the heads
    // of one answer together (its interim ones and a chunked body's
    // trailers included) stay within these; past any of them the answer
    // fails (ProtocolFailure).
    static constexpr int kMaxInterimAnswers = 8;
    static constexpr int kMaxHeadBytes = 64 * 1024;
    static constexpr int kMaxHeadLines = 100;
    // How long a kept connection is used again after its last answer.
    static constexpr long kKeptConnectionSeconds = 30;

    BoundedReply(BoundedAccessManager *manager, QNetworkAccessManager::Operation op, const QNetworkRequest &request,
                 QIODevice *outgoingData);
    ~BoundedReply() override;

    void abort() override;
    void close() override;
    qint64 bytesAvailable() const override;
    bool isSequential() const override { return true; }
    void setReadBufferSize(qint64 size) override;

    QByteArray takeHeld() override;
    // An answer that declares a longer body is refused by curl before any
    // of it is read.
    void setMaxDeclaredLength(qint64 bytes) override { m_maxDeclared = bytes; }

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    friend class CurlMulti;
    friend struct BoundedReplyCallbacks;

    void start();
    void release();
    bool configure();
    void flush();
    void done(int result);
    void detach();
    void resumeIfRoom();
    void resumeLater();
    bool follow();
    void publishHead();
    // Tells readers of bytes not yet announced; false once a slot has
    // deleted or ended this reply, so the caller must stop touching it.
    bool tellReceived();
    void fail(QNetworkReply::NetworkError code, const QString &text);
    void finish();
    qint64 room() const;
    qint64 held() const;
    void append(const char *data, qint64 size);
    void readInner();
    void innerMetaData();

    QPointer<BoundedAccessManager> m_manager;
    QPointer<CurlMulti> m_multi;
    void *m_easy = nullptr;
    void *m_headerList = nullptr;
    QNetworkRequest m_request;
    QNetworkAccessManager::Operation m_op;
    QByteArray m_verb;
    QPointer<QIODevice> m_outgoing;
    qint64 m_outgoingStart = 0;
    qint64 m_uploadTotal = 0;
    qint64 m_uploadRead = 0;
    qint64 m_uploadNow = 0;
    qint64 m_uploadTold = -1;
    int m_redirectsLeft = 50;
    QNetworkRequest::RedirectPolicy m_policy = QNetworkRequest::ManualRedirectPolicy;
    qint64 m_maxDeclared = 0;
    QByteArray m_urlBytes;

    // The head as curl hands it over, line by line.
    bool m_atHeadStart = true;
    int m_interim = 0;
    int m_headBytes = 0;
    int m_headLines = 0;
    bool m_headDone = false;
    bool m_headTold = false;
    int m_status = 0;
    QByteArray m_reason;
    QList<QPair<QByteArray, QByteArray>> m_headers;
    QNetworkReply::NetworkError m_ownError = QNetworkReply::NoError;
    QString m_ownErrorText;
    QUrl m_redirectTarget;

    QPointer<QNetworkReply> m_inner;
    qint64 m_total = -1;
    qint64 m_received = 0;
    qint64 m_told = 0;
    bool m_paused = false;
    bool m_uploadPaused = false;
    bool m_resumeQueued = false;
    bool m_touched = false;

    QByteArray m_buffer;
    qint64 m_bufferPos = 0;
    bool m_ended = false;
};
