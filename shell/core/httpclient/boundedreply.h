#pragma once

#include "vorncore_global.h"

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPair>
#include <QPointer>

class BoundedAccessManager;
class QTcpSocket;

// One HTTP/1.1 request over a connection kept by the manager or a new one, on
// the manager's thread, for plain http without a proxy (BoundedAccessManager
// decides). It reads the connection only while what it holds for its
// reader is below its read buffer size (setReadBufferSize; 0: no bound),
// and its socket buffers at most kSocketBufferBytes: so the reader, and a
// ReplySizeLimit on it, see every byte before more is read, whatever the
// framing of the answer. It does what the program's requests need: any
// method with a body of known length, the request's headers, answers by
// length, chunked or until the close, 1xx skipped, redirects as the
// request's policy asks, errors as Qt reports them. A redirect to what it
// does not answer (https, a proxy) is carried on by Qt's own layer, whose
// answer it passes on under the same bound.
// Its connection goes back to the manager only when the answer ended
// exactly where its length or its chunks said, the server keeps it
// (HTTP/1.1 without Connection: close, or 1.0 with keep-alive), the request
// was sent whole and nothing more waits on it; any other end closes it. A
// kept connection the server closed before the first byte of the answer
// is tried once more on a new one, when the body can be sent again.
class VORNCORE_EXPORT BoundedReply : public QNetworkReply
{
    Q_OBJECT
public:
    // What the socket may hold beyond what the reply holds.
    static constexpr qint64 kSocketBufferBytes = 64 * 1024;
    // The answer's head: status line and headers (and a chunked body's
    // trailers), each line and all of them.
    static constexpr int kMaxLineBytes = 16 * 1024;
    static constexpr int kMaxHeaderBytes = 64 * 1024;
    static constexpr int kMaxHeaderLines = 100;
    // A chunk's size line, extensions included, and the size's digits once
    // leading zeros are dropped: fifteen hex digits stay below 2^60.
    static constexpr int kMaxChunkLineBytes = 1024;
    static constexpr int kMaxChunkSizeDigits = 15;

    BoundedReply(BoundedAccessManager *manager, QNetworkAccessManager::Operation op, const QNetworkRequest &request,
                 QIODevice *outgoingData);
    ~BoundedReply() override;

    void abort() override;
    void close() override;
    qint64 bytesAvailable() const override;
    bool isSequential() const override { return true; }
    void setReadBufferSize(qint64 size) override;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    enum class Stage { Connecting, StatusLine, Headers, Body, ChunkSize, ChunkData, ChunkEnd, Trailers, Done };
    enum class Framing { None, Length, Chunked, UntilClose };
    enum class Line { Ready, NeedMore, TooLong };

    void start(bool fresh = false);
    bool retryFresh();
    bool reusable() const;
    bool composeHead();
    void onConnected();
    void onBytesWritten(qint64 bytes);
    void sendBody();
    void onSocketError();
    void pump();
    void pumpLater();
    void readSocket();
    void readInner();
    Line takeLine(int maxBytes, QByteArray *line);
    bool statusLine(const QByteArray &line);
    bool headerLine(const QByteArray &line);
    void headersDone();
    bool follow(const QUrl &target);
    void chunkSizeLine(const QByteArray &line);
    void deliver(const QByteArray &bytes);
    void announce();
    void complete();
    void fail(QNetworkReply::NetworkError code, const QString &text);
    void finish();
    qint64 room() const;
    qint64 held() const;
    void innerMetaData();
    void innerFinished();

    QPointer<BoundedAccessManager> m_manager;
    QNetworkRequest m_request;
    QNetworkAccessManager::Operation m_op;
    QByteArray m_verb;
    QPointer<QIODevice> m_outgoing;
    qint64 m_outgoingStart = 0;
    qint64 m_uploadTotal = 0;
    qint64 m_uploadQueued = 0;
    qint64 m_uploadSent = 0;
    qint64 m_headLeft = 0;
    QByteArray m_head;
    int m_redirectsLeft = 50;
    QNetworkRequest::RedirectPolicy m_policy = QNetworkRequest::ManualRedirectPolicy;

    QTcpSocket *m_socket = nullptr;
    QPointer<QNetworkReply> m_inner;
    bool m_peerClosed = false;
    bool m_reused = false;       // the connection was kept from before
    bool m_retried = false;      // once on a new connection after that
    bool m_answerBegun = false;  // a byte of the answer came on this one
    bool m_keepAlive = false;    // the server keeps the connection
    int m_idleMs = 0;
    int m_minorVersion = 1;
    Stage m_stage = Stage::Connecting;
    Framing m_framing = Framing::None;
    int m_status = 0;
    QByteArray m_reason;
    QList<QPair<QByteArray, QByteArray>> m_headers;
    int m_headerBytes = 0;
    int m_headerLines = 0;
    qint64 m_left = 0;
    qint64 m_total = -1;
    qint64 m_received = 0;
    qint64 m_announced = -1;

    QByteArray m_buffer;
    int m_bufferPos = 0;
    bool m_ended = false;
    bool m_pumping = false;
    bool m_pumpAgain = false;
    bool m_pumpQueued = false;
};
