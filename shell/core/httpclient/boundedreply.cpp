/*
 * Carries one HTTP/1.1 request over a TCP socket and parses the answer step by step as a
 * QNetworkReply. start() composes the head and gets a connection, onConnected() and sendBody()
 * write, and pump() drives readSocket(), which moves m_stage from the status line through headers
 * and body to the end. Bytes are taken off the socket only while the reader's buffer has room. A
 * redirect either starts over here or goes to an inner Qt reply that readInner() drains. Signals
 * can delete the reply, hence the QPointer checks after them.
 */
#include "boundedreply.h"

#include "httpclient/boundedaccessmanager.h"

#include <QMetaObject>
#include <QTcpSocket>

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

constexpr int kUploadPieceBytes = 64 * 1024;

bool isTokenChar(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    // strchr also finds the terminating zero of the string, so a NUL character has to be ruled out
    // separately.
    return std::strchr("!#$%&'*+-.^_`|~", c) != nullptr && c != '\0';
}

bool isToken(const QByteArray &text)
{
    if (text.isEmpty())
        return false;
    for (char c : text) {
        if (!isTokenChar(c))
            return false;
    }
    return true;
}

// A CR or LF inside a value would start a line of its own in the request head; NUL is refused
// along with them.
bool hasLineBreak(const QByteArray &text)
{
    return text.contains('\r') || text.contains('\n') || text.contains('\0');
}

QByteArray verbOf(QNetworkAccessManager::Operation op, const QNetworkRequest &request)
{
    switch (op) {
    case QNetworkAccessManager::HeadOperation: return "HEAD";
    case QNetworkAccessManager::GetOperation: return "GET";
    case QNetworkAccessManager::PutOperation: return "PUT";
    case QNetworkAccessManager::PostOperation: return "POST";
    case QNetworkAccessManager::DeleteOperation: return "DELETE";
    default: return request.attribute(QNetworkRequest::CustomVerbAttribute).toByteArray();
    }
}

// As Qt reports an answer of 400 or more.
QNetworkReply::NetworkError errorForStatus(int status)
{
    switch (status) {
    case 400: return QNetworkReply::ProtocolInvalidOperationError;
    case 401: return QNetworkReply::AuthenticationRequiredError;
    case 403: return QNetworkReply::ContentAccessDenied;
    case 404: return QNetworkReply::ContentNotFoundError;
    case 405: return QNetworkReply::ContentOperationNotPermittedError;
    case 407: return QNetworkReply::ProxyAuthenticationRequiredError;
    case 409: return QNetworkReply::ContentConflictError;
    case 410: return QNetworkReply::ContentGoneError;
    case 418: return QNetworkReply::ProtocolInvalidOperationError;
    case 500: return QNetworkReply::InternalServerError;
    case 501: return QNetworkReply::OperationNotImplementedError;
    case 503: return QNetworkReply::ServiceUnavailableError;
    default: return status > 500 ? QNetworkReply::UnknownServerError : QNetworkReply::UnknownContentError;
    }
}

// 300 and 304 are not in the list, so they are handed to the owner as ordinary answers even when
// they carry a Location.
bool isFollowedStatus(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 305 || status == 307 || status == 308;
}

// Accepts both CR LF and a bare LF, and takes off one of each at most.
QByteArray withoutLineEnd(QByteArray line)
{
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

// Digits only, and no more than a qint64 holds; -1 otherwise.
qint64 parseLength(const QByteArray &text)
{
    const QByteArray digits = text.trimmed();
    // Eighteen nines are still below the largest qint64, about 9.22e18, so the sum below cannot
    // overflow. Leading zeros count as digits too.
    if (digits.isEmpty() || digits.size() > 18)
        return -1;
    qint64 value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace

BoundedReply::BoundedReply(BoundedAccessManager *manager, QNetworkAccessManager::Operation op,
                           const QNetworkRequest &request, QIODevice *outgoingData)
    : QNetworkReply(manager)
    , m_manager(manager)
    , m_request(request)
    , m_op(op)
    , m_verb(verbOf(op, request))
    , m_outgoing(outgoingData)
{
    setRequest(request);
    setUrl(request.url());
    setOperation(op);
    open(QIODevice::ReadOnly);

    const QVariant policy = request.attribute(QNetworkRequest::RedirectPolicyAttribute);
    if (policy.isValid())
        m_policy = QNetworkRequest::RedirectPolicy(policy.toInt());
    else
        m_policy = manager->redirectPolicy();
    m_redirectsLeft = request.maximumRedirectsAllowed();
    // An upload need not begin at the start of its device. The position is kept so that a repeated
    // request sends the same bytes again.
    if (m_outgoing)
        m_outgoingStart = m_outgoing->pos();

    // Later, as Qt does: the caller connects to the reply first.
    QMetaObject::invokeMethod(this, [this] { start(); }, Qt::QueuedConnection);
}

BoundedReply::~BoundedReply()
{
    // Set before abort(), whose disconnected signal still reaches pump(): with the reply marked as
    // ended, nothing is read or emitted any more.
    m_ended = true;
    if (m_socket)
        m_socket->abort();
}

// Begins one attempt: the first one, a redirect's next hop or a repeat. Everything that belongs to
// a single attempt is reset here, while m_retried and m_redirectsLeft carry on across attempts.
// With fresh set, no kept connection is asked for.
void BoundedReply::start(bool fresh)
{
    if (m_ended)
        return;
    m_stage = Stage::Connecting;
    m_peerClosed = false;
    m_answerBegun = false;
    m_keepAlive = false;
    m_headers.clear();
    m_headerBytes = 0;
    m_headerLines = 0;
    m_uploadQueued = 0;
    m_uploadSent = 0;
    // Composed before any connection is made, so a request that cannot be written correctly fails
    // without touching the network.
    if (!composeHead())
        return;
    if (m_socket) {
        // Disconnected first: the old socket's abort() would otherwise report a closed peer to the
        // new attempt.
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket->deleteLater();
    }
    m_socket = nullptr;
    const QUrl target = url();
    m_reused = false;
    if (!fresh && m_manager) {
        m_socket = m_manager->takeIdle(target.host(), quint16(target.port(80)));
        m_reused = m_socket != nullptr;
    }
    if (m_socket)
        m_socket->setParent(this);
    else
        m_socket = new QTcpSocket(this);
    // The same bound on a kept connection as on a new one.
    m_socket->setReadBufferSize(kSocketBufferBytes);
    connect(m_socket, &QTcpSocket::connected, this, &BoundedReply::onConnected);
    connect(m_socket, &QTcpSocket::bytesWritten, this, &BoundedReply::onBytesWritten);
    connect(m_socket, &QTcpSocket::readyRead, this, &BoundedReply::pump);
    connect(m_socket, &QTcpSocket::disconnected, this, [this] {
        m_peerClosed = true;
        pump();
    });
    connect(m_socket, &QAbstractSocket::errorOccurred, this, &BoundedReply::onSocketError);
    // A kept connection is connected already and will not signal it again, so the step is taken by
    // hand.
    if (m_reused)
        onConnected();
    else
        m_socket->connectToHost(target.host(), quint16(target.port(80)));
}

// Returns true when the request has been started over, in which case the caller must leave the
// reply alone. An upload device that can seek is wound back in onConnected().
bool BoundedReply::retryFresh()
{
    // Only a kept connection the server closed before it answered, once:
    // the request may then not have reached it at all.
    if (!m_reused || m_retried || m_answerBegun || m_stage != Stage::StatusLine)
        return false;
    // A body read on from a device that cannot go back cannot be sent again.
    if (m_outgoing && m_outgoing->isSequential() && m_uploadQueued > 0)
        return false;
    m_retried = true;
    start(true);
    return true;
}

// A connection may carry another request only if both sides are done with this one. Unread bytes
// would be taken for the start of the next answer, and after a partly sent body the server would
// take the next request for the rest of it. A body that ends with the close leaves nothing to
// keep.
bool BoundedReply::reusable() const
{
    return m_manager && m_socket && m_keepAlive && !m_inner && !m_peerClosed
           && (m_framing == Framing::Length || m_framing == Framing::Chunked || m_framing == Framing::None)
           && m_socket->state() == QAbstractSocket::ConnectedState && m_socket->bytesAvailable() == 0
           && m_socket->bytesToWrite() == 0 && m_uploadQueued == m_uploadTotal;
}

// Builds the request line and headers into m_head and sets m_uploadTotal. On false the reply has
// already failed through fail(), so the caller just returns.
bool BoundedReply::composeHead()
{
    const QUrl target = url();
    QUrl path = target;
    QUrl::FormattingOptions format = QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment
                                     | QUrl::FullyEncoded;
    if (path.path().isEmpty())
        path.setPath(QStringLiteral("/"));
    else
        format |= QUrl::NormalizePathSegments;
    const QByteArray uri = path.toEncoded(format);
    // The request line is split at spaces, so one inside the target would change its meaning, as a
    // line break would.
    if (hasLineBreak(uri) || uri.contains(' ')) {
        fail(QNetworkReply::ProtocolInvalidOperationError, tr("Invalid URL"));
        return false;
    }

    m_uploadTotal = 0;
    bool hasBody = false;
    if (m_outgoing) {
        bool known = false;
        const qint64 declared = m_request.header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        // A declared length wins over the device's own. Without one, everything from the start
        // position on is sent: a device of 1000 bytes standing at 200 gives 800.
        m_uploadTotal = known ? declared : m_outgoing->size() - m_outgoingStart;
        if (m_uploadTotal < 0) {
            fail(QNetworkReply::ProtocolInvalidOperationError, tr("Invalid upload length"));
            return false;
        }
        hasBody = true;
    }

    QByteArray head = m_verb + ' ' + uri + " HTTP/1.1\r\n";
    QByteArray host = target.host(QUrl::FullyEncoded).toLatin1();
    // An IPv6 address needs brackets, or its colons could not be told from the one before the
    // port.
    if (host.contains(':'))
        host = '[' + host + ']';
    if (target.port(80) != 80)
        host += ':' + QByteArray::number(target.port());
    head += "Host: " + host + "\r\n";
    bool hasType = false;
    const QList<QByteArray> names = m_request.rawHeaderList();
    for (const QByteArray &name : names) {
        const QByteArray lower = name.toLower();
        // These describe the connection or the framing of the body, which this class decides
        // itself. Host and Content-Length are written here from the URL and m_uploadTotal, so
        // passing on the caller's would send them twice.
        if (lower == "host" || lower == "connection" || lower == "content-length" || lower == "keep-alive"
            || lower == "transfer-encoding" || lower == "proxy-connection")
            continue;
        const QByteArray value = m_request.rawHeader(name);
        if (!isToken(name) || hasLineBreak(value)) {
            fail(QNetworkReply::ProtocolInvalidOperationError, tr("Invalid request header"));
            return false;
        }
        hasType = hasType || lower == "content-type";
        head += name + ": " + value + "\r\n";
    }
    if (m_op == QNetworkAccessManager::PostOperation && !hasType)
        head += "Content-Type: application/x-www-form-urlencoded\r\n";
    // POST and PUT state a length of 0 even without a body, so the server does not have to guess
    // whether one follows.
    if (hasBody || m_op == QNetworkAccessManager::PostOperation || m_op == QNetworkAccessManager::PutOperation)
        head += "Content-Length: " + QByteArray::number(m_uploadTotal) + "\r\n";
    head += "\r\n";
    m_head = head;
    return true;
}

// Sends the head and the first part of the body. The stage check makes a second call for the same
// attempt harmless.
void BoundedReply::onConnected()
{
    if (m_ended || m_stage != Stage::Connecting)
        return;
    m_stage = Stage::StatusLine;
    // Counted down in onBytesWritten(), so that bytes of the head do not show up as upload
    // progress.
    m_headLeft = m_head.size();
    m_socket->write(m_head);
    // On a second attempt the device stands where the first one left it. One that cannot go back
    // would send only the rest of the body, so the request fails instead.
    if (m_outgoing && m_outgoing->pos() != m_outgoingStart && !m_outgoing->seek(m_outgoingStart)) {
        fail(QNetworkReply::UnknownNetworkError, tr("The upload cannot be sent again"));
        return;
    }
    sendBody();
}

// Keeps the socket's write buffer topped up instead of loading the whole body into it: it stops
// once kSocketBufferBytes wait there and is called again from onBytesWritten(). The limit is
// tested before each piece, so it can be passed by nearly one piece. A body of 150 KiB read in
// full pieces goes out as 64, 64 and 22 KiB.
void BoundedReply::sendBody()
{
    if (m_ended || !m_outgoing || !m_socket)
        return;
    while (m_uploadQueued < m_uploadTotal && m_socket->bytesToWrite() < kSocketBufferBytes) {
        const qint64 want = qMin<qint64>(kUploadPieceBytes, m_uploadTotal - m_uploadQueued);
        const QByteArray piece = m_outgoing->read(want);
        if (piece.isEmpty()) {
            // A device that stops short of its length fails the request:
            // the server would take what came as the whole body.
            fail(QNetworkReply::UnknownNetworkError, tr("The upload ended before its length"));
            return;
        }
        m_uploadQueued += piece.size();
        m_socket->write(piece);
    }
}

void BoundedReply::onBytesWritten(qint64 bytes)
{
    if (m_ended)
        return;
    // The socket counts head and body together. With a head of 200 bytes and 500 reported written,
    // 200 go to the head and 300 to the body; later reports then count wholly for the body.
    const qint64 ofHead = qMin(bytes, m_headLeft);
    m_headLeft -= ofHead;
    const qint64 ofBody = bytes - ofHead;
    if (ofBody > 0 && m_uploadTotal > 0) {
        m_uploadSent += ofBody;
        const QPointer<BoundedReply> self(this);
        emit uploadProgress(m_uploadSent, m_uploadTotal);
        if (!self || m_ended)
            return;
    }
    sendBody();
}

void BoundedReply::onSocketError()
{
    if (m_ended || !m_socket)
        return;
    const QAbstractSocket::SocketError why = m_socket->error();
    if (why == QAbstractSocket::RemoteHostClosedError) {
        // What it sent before is still to be read: the end is judged there.
        m_peerClosed = true;
        pump();
        return;
    }
    QNetworkReply::NetworkError code = QNetworkReply::UnknownNetworkError;
    switch (why) {
    case QAbstractSocket::ConnectionRefusedError: code = QNetworkReply::ConnectionRefusedError; break;
    case QAbstractSocket::HostNotFoundError: code = QNetworkReply::HostNotFoundError; break;
    case QAbstractSocket::SocketTimeoutError: code = QNetworkReply::TimeoutError; break;
    default: break;
    }
    fail(code, m_socket->errorString());
}

// Counts the unread part of m_buffer and whatever QIODevice has already moved into its own read
// buffer, since both are memory the reader has not consumed.
qint64 BoundedReply::held() const
{
    return m_buffer.size() - m_bufferPos + QNetworkReply::bytesAvailable();
}

// How many more bytes the reply may take in. A bound of zero or less means no limit. The result
// can be negative when the owner lowers the bound below what is held, and callers then read
// nothing.
qint64 BoundedReply::room() const
{
    const qint64 bound = readBufferSize();
    if (bound <= 0)
        return std::numeric_limits<qint64>::max();
    return bound - held();
}

qint64 BoundedReply::bytesAvailable() const
{
    return held();
}

// An inner reply gets the same bound, so that Qt stops reading too. A larger bound may let a
// stalled transfer go on, hence the pump.
void BoundedReply::setReadBufferSize(qint64 size)
{
    QNetworkReply::setReadBufferSize(size);
    if (m_inner)
        m_inner->setReadBufferSize(size);
    pumpLater();
}

qint64 BoundedReply::readData(char *data, qint64 maxSize)
{
    const qint64 have = m_buffer.size() - m_bufferPos;
    // Zero means nothing yet, -1 that nothing will follow. The difference matters to a reader that
    // loops until the end.
    if (have <= 0)
        return m_ended ? -1 : 0;
    const qint64 n = qMin(have, maxSize);
    std::memcpy(data, m_buffer.constData() + m_bufferPos, size_t(n));
    // Only the read position moves here; deliver() drops the consumed front later, which spares
    // shifting the buffer on every small read.
    m_bufferPos += int(n);
    if (m_bufferPos == m_buffer.size()) {
        m_buffer.clear();
        m_bufferPos = 0;
    }
    // Room again: the connection is read on, outside the reader's call.
    pumpLater();
    return n;
}

// Many small reads in a row lead to a single queued pump. With the reply as context, the call is
// dropped if the reply is deleted before it runs.
void BoundedReply::pumpLater()
{
    if (m_pumpQueued || m_ended)
        return;
    m_pumpQueued = true;
    QMetaObject::invokeMethod(this, [this] {
        m_pumpQueued = false;
        pump();
    }, Qt::QueuedConnection);
}

void BoundedReply::pump()
{
    // A slot run from readyRead may come back here, for instance through a nested event loop. The
    // inner call only leaves a note and the outer one goes round again, so the parser is never
    // entered twice.
    if (m_pumping) {
        m_pumpAgain = true;
        return;
    }
    const QPointer<BoundedReply> self(this);
    m_pumping = true;
    do {
        m_pumpAgain = false;
        if (m_inner)
            readInner();
        else
            readSocket();
        // The reply was deleted by a slot, so not even m_pumping may be written any more.
        if (!self)
            return;
    } while (m_pumpAgain && !m_ended);
    m_pumping = false;
}

// Takes one line without its ending, if a whole one has arrived. The limit covers the text and a
// CR but not the LF, hence the extra byte in the read. Without an LF the line is given up as soon
// as more than maxBytes are waiting, so a peer that never ends its line cannot make the reply wait
// for ever.
BoundedReply::Line BoundedReply::takeLine(int maxBytes, QByteArray *line)
{
    if (m_socket->canReadLine()) {
        *line = m_socket->readLine(maxBytes + 1);
        if (!line->endsWith('\n'))
            return Line::TooLong;
        *line = withoutLineEnd(*line);
        return Line::Ready;
    }
    return m_socket->bytesAvailable() > maxBytes ? Line::TooLong : Line::NeedMore;
}

// Works through what the socket holds until it runs dry, the reader's buffer is full or the answer
// ends. Body bytes are collected first and announced once after the loop, not piece by piece.
void BoundedReply::readSocket()
{
    if (m_ended || !m_socket || m_stage == Stage::Connecting)
        return;
    if (m_socket->bytesAvailable() > 0)
        m_answerBegun = true;
    const QPointer<BoundedReply> self(this);
    qint64 before = m_received;
    while (!m_ended) {
        if (m_stage == Stage::Body || m_stage == Stage::ChunkData) {
            // The smallest of three amounts counts: the room left for the reader, the rest of the
            // body or chunk, and what has arrived. With room for 5000, 3000 left and 4000 there,
            // 3000 are read and the other 1000 belong to what follows.
            qint64 want = room();
            if (m_framing != Framing::UntilClose)
                want = qMin(want, m_left);
            want = qMin(want, m_socket->bytesAvailable());
            // With a full reader's buffer the bytes stay in the socket, whose own bounded buffer
            // fills up and holds the server back. readData() queues the pump that goes on from
            // here.
            if (want <= 0)
                break;
            const QByteArray piece = m_socket->read(want);
            if (piece.isEmpty())
                break;
            deliver(piece);
            if (m_framing == Framing::UntilClose)
                continue;
            m_left -= piece.size();
            if (m_left > 0)
                continue;
            if (m_stage == Stage::ChunkData) {
                // A chunk's data is followed by an empty line, which has to be taken off before
                // the next size can be read.
                m_stage = Stage::ChunkEnd;
                continue;
            }
            // The last bytes are announced before the end, so the owner gets readyRead for them
            // ahead of finished.
            announce();
            if (!self || m_ended)
                return;
            complete();
            return;
        }
        const int most = m_stage == Stage::ChunkSize || m_stage == Stage::ChunkEnd ? kMaxChunkLineBytes : kMaxLineBytes;
        QByteArray line;
        const Line got = takeLine(most, &line);
        if (got == Line::NeedMore)
            break;
        if (got == Line::TooLong) {
            fail(QNetworkReply::ProtocolFailure, tr("A line of the answer is too long"));
            return;
        }
        switch (m_stage) {
        case Stage::StatusLine:
            if (!statusLine(line))
                return;
            break;
        case Stage::Headers:
        case Stage::Trailers:
            if (!headerLine(line))
                return;
            // headerLine() lets the empty line through; it closes the section, and what that means
            // depends on whether these were headers or trailers.
            if (!line.isEmpty())
                break;
            if (m_stage == Stage::Trailers) {
                announce();
                if (!self || m_ended)
                    return;
                complete();
                return;
            }
            headersDone();
            if (!self || m_ended || m_stage == Stage::Connecting)
                return; // ended, or gone on to where it was redirected
            before = m_received;
            break;
        case Stage::ChunkSize:
            chunkSizeLine(line);
            break;
        case Stage::ChunkEnd:
            if (!line.isEmpty()) {
                fail(QNetworkReply::ProtocolFailure, tr("A chunk of the answer runs past its size"));
                return;
            }
            m_stage = Stage::ChunkSize;
            break;
        default:
            break;
        }
        // follow() has given the request to Qt and dropped the socket, so the loop must not go
        // round again.
        if (m_inner) {
            readInner();
            return;
        }
    }
    if (m_ended)
        return;
    if (m_received != before) {
        announce();
        if (!self || m_ended)
            return;
    }
    // The close counts only once the socket is drained; until then the rest may just be waiting
    // for the reader. It is the regular end of a body without any length. Anywhere else the answer
    // is cut short, and a single repeat is tried before failing.
    if (m_peerClosed && m_socket->bytesAvailable() == 0) {
        if (m_stage == Stage::Body && m_framing == Framing::UntilClose)
            complete();
        else if (!retryFresh())
            fail(QNetworkReply::RemoteHostClosedError, tr("Connection closed"));
    }
}

// Checks fixed positions: in "HTTP/1.1 200 OK" the minor version stands at 7, a space at 8, the
// status from 9 to 11 and the reason from 13. That gives 1, 200 and "OK". A line that stops after
// the status is accepted and has an empty reason.
bool BoundedReply::statusLine(const QByteArray &line)
{
    // HTTP/1.x NNN[ reason]
    const bool shaped = line.startsWith("HTTP/1.") && line.size() >= 12 && line.at(7) >= '0' && line.at(7) <= '9'
                        && line.at(8) == ' ' && (line.size() == 12 || line.at(12) == ' ');
    const qint64 status = shaped ? parseLength(line.mid(9, 3)) : -1;
    if (status < 100 || status > 999 || line.mid(9, 3).contains(' ')) {
        fail(QNetworkReply::ProtocolFailure, tr("The answer's status line is malformed"));
        return false;
    }
    m_status = int(status);
    m_minorVersion = line.at(7) - '0';
    m_reason = line.mid(13);
    m_stage = Stage::Headers;
    return true;
}

bool BoundedReply::headerLine(const QByteArray &line)
{
    if (line.isEmpty())
        return true;
    // The counts run on over interim answers and trailers and are reset only by start(), so
    // splitting headers among these does not get round the limits.
    m_headerBytes += line.size();
    ++m_headerLines;
    if (m_headerBytes > kMaxHeaderBytes || m_headerLines > kMaxHeaderLines) {
        fail(QNetworkReply::ProtocolFailure, tr("The answer's headers are too large"));
        return false;
    }
    if (m_stage == Stage::Trailers)
        return true; // nothing of a trailer is used
    if (line.at(0) == ' ' || line.at(0) == '\t') {
        if (m_headers.isEmpty()) {
            fail(QNetworkReply::ProtocolFailure, tr("The answer's headers are malformed"));
            return false;
        }
        // A line that begins with a blank continues the value before it; the two are joined by one
        // space.
        m_headers.last().second += ' ' + line.trimmed();
        return true;
    }
    // A colon in first place gives an empty name, and a blank before the colon is no token
    // character, so both are refused below.
    const int colon = line.indexOf(':');
    const QByteArray name = colon > 0 ? line.left(colon) : QByteArray();
    if (!isToken(name)) {
        fail(QNetworkReply::ProtocolFailure, tr("The answer's headers are malformed"));
        return false;
    }
    m_headers.append({name, line.mid(colon + 1).trimmed()});
    return true;
}

// Decides from the complete header block what comes next: another status line after an interim
// answer, a redirect, or a body framed in one of four ways. It can end the reply or replace its
// socket, so the caller checks both afterwards.
void BoundedReply::headersDone()
{
    if (m_status < 200) {
        if (m_status == 101) {
            fail(QNetworkReply::ProtocolFailure, tr("The server switched protocols"));
            return;
        }
        // An interim answer: the real one follows.
        m_headers.clear();
        m_stage = Stage::StatusLine;
        return;
    }
    // Several of one name make one value, as Qt joins them.
    QList<QPair<QByteArray, QByteArray>> joined;
    for (const auto &header : qAsConst(m_headers)) {
        auto it = std::find_if(joined.begin(), joined.end(), [&header](const QPair<QByteArray, QByteArray> &seen) {
            return seen.first.compare(header.first, Qt::CaseInsensitive) == 0;
        });
        // Names are compared without regard to case and the first spelling is kept. Cookies are
        // joined by line breaks because their values may contain commas themselves.
        if (it == joined.end())
            joined.append(header);
        else
            it->second += (header.first.compare("set-cookie", Qt::CaseInsensitive) == 0 ? "\n" : ", ") + header.second;
    }
    QByteArray coding;
    QByteArray length;
    bool hasLength = false;
    QByteArray location;
    bool closes = false;
    bool keepAlive = false;
    qint64 idleSeconds = -1;
    for (const auto &header : qAsConst(joined)) {
        const QByteArray lower = header.first.toLower();
        if (lower == "transfer-encoding")
            coding = header.second.trimmed().toLower();
        else if (lower == "content-length") {
            length = header.second;
            hasLength = true;
        } else if (lower == "location")
            location = header.second;
        else if (lower == "connection") {
            for (const QByteArray &token : header.second.split(',')) {
                const QByteArray option = token.trimmed().toLower();
                if (option == "close")
                    closes = true;
                else if (option == "keep-alive")
                    keepAlive = true;
            }
        } else if (lower == "keep-alive") {
            for (const QByteArray &parameter : header.second.split(',')) {
                const QByteArray option = parameter.trimmed().toLower();
                if (option.startsWith("timeout="))
                    idleSeconds = parseLength(option.mid(8));
            }
        }
    }
    // HTTP/1.1 keeps a connection unless told to close it, while 1.0 needs an explicit keep-alive.
    // A "close" overrides both, and an announced timeout of 0 means there is no point in keeping
    // it.
    m_keepAlive = !closes && (m_minorVersion >= 1 || keepAlive) && idleSeconds != 0;
    m_idleMs = idleSeconds > 0 ? int(qMin<qint64>(idleSeconds * 1000, BoundedAccessManager::kIdleMs))
                               : BoundedAccessManager::kIdleMs;
    // What holds when the server names neither a coding nor a length: the body runs until the
    // connection closes and its total stays unknown.
    m_framing = Framing::UntilClose;
    m_total = -1;
    if (!coding.isEmpty() && coding != "identity") {
        // Both a coding and a length: which one frames the body is what a
        // request smuggler counts on.
        if (coding != "chunked" || hasLength) {
            fail(QNetworkReply::ProtocolFailure, tr("The answer's framing is not understood"));
            return;
        }
        m_framing = Framing::Chunked;
    } else if (hasLength) {
        // Repeated lengths must agree.
        qint64 value = -1;
        // "5, 5" is taken as 5, while "5, 6" or an empty part fails the reply.
        for (const QByteArray &part : length.split(',')) {
            const qint64 one = parseLength(part);
            if (one < 0 || (value >= 0 && one != value)) {
                fail(QNetworkReply::ProtocolFailure, tr("The answer's length is malformed"));
                return;
            }
            value = one;
        }
        m_framing = Framing::Length;
        m_left = m_total = value;
    }
    // These answers have no body whatever their headers say. A HEAD answer may state the length a
    // GET would have had, and waiting for those bytes would never end.
    if (m_op == QNetworkAccessManager::HeadOperation || m_status == 204 || m_status == 304) {
        m_framing = Framing::None;
        m_total = -1;
    }

    // Tested before any header is published, so the owner of a followed redirect sees only the
    // headers of the final answer.
    if (isFollowedStatus(m_status) && !location.isEmpty() && m_policy != QNetworkRequest::ManualRedirectPolicy) {
        QUrl target = QUrl::fromEncoded(location);
        if (!target.isValid())
            target = QUrl(QString::fromLatin1(location));
        if (target.isRelative())
            target = url().resolved(target);
        follow(target);
        return;
    }

    for (const auto &header : qAsConst(joined))
        setRawHeader(header.first, header.second);
    setAttribute(QNetworkRequest::HttpStatusCodeAttribute, m_status);
    setAttribute(QNetworkRequest::HttpReasonPhraseAttribute, m_reason);
    // Reached by redirects that are not followed here, because of the manual policy or a status
    // such as 300. The owner finds the target as an attribute, relative if the server sent it so.
    if (m_status >= 300 && m_status < 400 && !location.isEmpty()) {
        QUrl target = QUrl::fromEncoded(location);
        if (!target.isValid())
            target = QUrl(QString::fromLatin1(location));
        setAttribute(QNetworkRequest::RedirectionTargetAttribute, target);
    }
    const QPointer<BoundedReply> self(this);
    emit metaDataChanged();
    if (!self || m_ended)
        return;
    switch (m_framing) {
    case Framing::None:
        complete();
        return;
    case Framing::Chunked:
        m_stage = Stage::ChunkSize;
        return;
    case Framing::Length:
        m_stage = Stage::Body;
        // No byte of an empty body will arrive to trigger the end, so it is declared here.
        if (m_left == 0)
            complete();
        return;
    case Framing::UntilClose:
        m_stage = Stage::Body;
        return;
    }
}

// Checks the target, adjusts method and body, and sends the request on. False means that the reply
// has ended or been deleted on the way.
bool BoundedReply::follow(const QUrl &target)
{
    const QString scheme = target.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        fail(QNetworkReply::ProtocolUnknownError, tr("Unsupported redirect"));
        return false;
    }
    if (m_redirectsLeft <= 0) {
        fail(QNetworkReply::TooManyRedirectsError, tr("Too many redirects"));
        return false;
    }
    const QUrl from = url();
    if (m_policy == QNetworkRequest::SameOriginRedirectPolicy
        && (scheme != from.scheme().toLower() || target.host() != from.host()
            || target.port(scheme == QLatin1String("https") ? 443 : 80) != from.port(80))) {
        fail(QNetworkReply::InsecureRedirectError, tr("Insecure redirect"));
        return false;
    }
    --m_redirectsLeft;
    // 303, and 301/302 after a POST, go on as a GET without the body.
    if ((m_status == 303 && m_op != QNetworkAccessManager::HeadOperation)
        || ((m_status == 301 || m_status == 302) && m_op == QNetworkAccessManager::PostOperation)) {
        m_op = QNetworkAccessManager::GetOperation;
        m_verb = "GET";
        m_outgoing = nullptr;
        m_request.setHeader(QNetworkRequest::ContentLengthHeader, QVariant());
        m_request.setHeader(QNetworkRequest::ContentTypeHeader, QVariant());
    }
    m_request.setUrl(target);
    m_request.setMaximumRedirectsAllowed(m_redirectsLeft);
    // The rest of the redirect's own answer is not read, so this connection cannot serve another
    // request and is dropped.
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket->deleteLater();
        m_socket = nullptr;
    }
    // Changed before the signal, so that a slot asking for url() gets the new address.
    setUrl(target);
    const QPointer<BoundedReply> self(this);
    emit redirected(target);
    if (!self || m_ended)
        return false;
    if (!m_manager) {
        fail(QNetworkReply::OperationCanceledError, tr("Operation canceled"));
        return false;
    }
    // Asked again for each hop, because the new target may be https or lie behind a proxy, and the
    // method or body may have changed.
    if (m_manager->readsItself(m_op, m_request, m_outgoing)) {
        start();
        return true;
    }
    // Qt's own layer carries it on; its answer is passed on from here.
    if (m_outgoing)
        m_outgoing->seek(m_outgoingStart);
    // The request carries the number of redirects still left, so Qt goes on counting where this
    // reply stopped.
    m_inner = m_manager->qtRequest(m_op, m_request, m_outgoing);
    m_inner->setParent(this);
    m_inner->setReadBufferSize(readBufferSize());
    m_stage = Stage::Body;
    connect(m_inner, &QNetworkReply::metaDataChanged, this, &BoundedReply::innerMetaData);
    connect(m_inner, &QIODevice::readyRead, this, &BoundedReply::pump);
    connect(m_inner, &QNetworkReply::finished, this, &BoundedReply::innerFinished);
    connect(m_inner, &QNetworkReply::redirected, this, &QNetworkReply::redirected);
    connect(m_inner, &QNetworkReply::uploadProgress, this, &QNetworkReply::uploadProgress);
    return true;
}

// Makes the inner reply's headers, status and address appear as this reply's own, since the owner
// never sees the inner one. The length feeds the progress total and is -1 when unknown.
void BoundedReply::innerMetaData()
{
    if (m_ended || !m_inner)
        return;
    for (const auto &header : m_inner->rawHeaderPairs())
        setRawHeader(header.first, header.second);
    for (QNetworkRequest::Attribute which : {QNetworkRequest::HttpStatusCodeAttribute,
                                             QNetworkRequest::HttpReasonPhraseAttribute,
                                             QNetworkRequest::RedirectionTargetAttribute}) {
        setAttribute(which, m_inner->attribute(which));
    }
    setUrl(m_inner->url());
    bool known = false;
    const qint64 length = m_inner->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    m_total = known ? length : -1;
    emit metaDataChanged();
}

// Not yet the end for the owner: the inner reply may hold bytes that did not fit. readInner()
// finishes once those are drained.
void BoundedReply::innerFinished()
{
    pump();
}

void BoundedReply::readInner()
{
    if (m_ended || !m_inner)
        return;
    const qint64 before = m_received;
    // Taking no more than there is room for leaves the rest in the inner reply, whose own read
    // buffer is bounded likewise.
    const qint64 want = qMin(room(), m_inner->bytesAvailable());
    if (want > 0)
        deliver(m_inner->read(want));
    const QPointer<BoundedReply> self(this);
    if (m_received != before) {
        announce();
        if (!self || m_ended)
            return;
    }
    if (m_inner->isFinished() && m_inner->bytesAvailable() == 0) {
        if (m_inner->error() == QNetworkReply::NoError) {
            // complete() is passed by because it judges m_status, which still holds the redirect's
            // status. An error status of the final answer arrives as the inner reply's error
            // instead.
            m_stage = Stage::Done;
            m_ended = true;
            finish();
        } else {
            fail(m_inner->error(), m_inner->errorString());
        }
    }
}

// Reads the hexadecimal size: "001A;name=x" loses its extension and its zeros and gives 26 bytes
// to come. Size 0 marks the end of the data and leads on to the trailers.
void BoundedReply::chunkSizeLine(const QByteArray &line)
{
    // The size, then any extensions after ';', which say nothing we use.
    QByteArray size = line;
    const int semicolon = size.indexOf(';');
    if (semicolon >= 0)
        size.truncate(semicolon);
    size = size.trimmed();
    int first = 0;
    // Stops before the last digit, so "000" becomes "0" and not an empty, malformed size. Zeros in
    // front do not count towards the digit limit.
    while (first < size.size() - 1 && size.at(first) == '0')
        ++first;
    size = size.mid(first);
    bool ok = !size.isEmpty() && size.size() <= kMaxChunkSizeDigits;
    for (char c : size)
        ok = ok && ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'));
    const qint64 value = ok ? size.toLongLong(&ok, 16) : -1;
    if (!ok || value < 0) {
        fail(QNetworkReply::ProtocolFailure, tr("A chunk size of the answer is malformed"));
        return;
    }
    if (value == 0) {
        m_stage = Stage::Trailers;
        return;
    }
    m_left = value;
    m_stage = Stage::ChunkData;
}

void BoundedReply::deliver(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    // The consumed front is dropped once it makes up half of the buffer: with 1000 bytes held and
    // 500 read, the last 500 move to the start. Waiting that long keeps the copying small in
    // relation to what was read.
    if (m_bufferPos > 0 && m_bufferPos >= m_buffer.size() / 2) {
        m_buffer.remove(0, m_bufferPos);
        m_bufferPos = 0;
    }
    m_buffer += bytes;
    m_received += bytes.size();
}

// Tells the owner about new bytes. Slots may read, abort or delete the reply, so callers check
// both their QPointer and m_ended before they go on.
void BoundedReply::announce()
{
    const QPointer<BoundedReply> self(this);
    emit readyRead();
    if (!self || m_ended)
        return;
    m_announced = m_received;
    emit downloadProgress(m_received, m_total);
}

// Ends an answer that arrived in full. Status codes of 400 and above are turned into an error
// here, after the whole body has been received.
void BoundedReply::complete()
{
    if (m_ended)
        return;
    m_stage = Stage::Done;
    // Set before the socket is let go and before any signal, so that whatever these set off finds
    // the reply ended.
    m_ended = true;
    if (m_socket) {
        if (reusable()) {
            // Back to the manager before the finished signal: a request
            // sent from there finds it.
            m_socket->disconnect(this);
            const QUrl target = url();
            m_manager->keepIdle(m_socket, target.host(), quint16(target.port(80)), m_idleMs);
            m_socket = nullptr;
        } else {
            m_socket->abort();
        }
    }
    const QPointer<BoundedReply> self(this);
    if (m_status >= 400) {
        // The error page stays readable, as with Qt.
        const QNetworkReply::NetworkError code = errorForStatus(m_status);
        setError(code, tr("Error transferring %1 - server replied: %2")
                           .arg(url().toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo),
                                QString::fromLatin1(m_reason)));
        emit errorOccurred(code);
        if (!self)
            return;
    }
    finish();
}

// Ends the reply with an error. The first one stands, as later calls return at once. Bytes already
// received stay in the buffer and can still be read; only abort() and close() throw them away.
void BoundedReply::fail(QNetworkReply::NetworkError code, const QString &text)
{
    if (m_ended)
        return;
    m_ended = true;
    m_stage = Stage::Done;
    if (m_socket) {
        // Cut off before abort(), which would otherwise report its own close or cancellation back
        // into this reply. The inner reply below gets the same treatment.
        m_socket->disconnect(this);
        m_socket->abort();
    }
    if (m_inner) {
        m_inner->disconnect(this);
        m_inner->abort();
    }
    setError(code, text);
    const QPointer<BoundedReply> self(this);
    emit errorOccurred(code);
    if (!self)
        return;
    finish();
}

// The last step of every ending, reached through complete(), fail() or readInner(). isFinished()
// is already true when the signals go out, and any slot may delete the reply, so callers touch
// nothing afterwards.
void BoundedReply::finish()
{
    setFinished(true);
    const QPointer<BoundedReply> self(this);
    // The last progress, as Qt tells it: an answer of unknown length is
    // then as long as what came.
    m_announced = m_received;
    emit downloadProgress(m_received, m_total < 0 ? m_received : m_total);
    if (!self)
        return;
    emit readChannelFinished();
    if (!self)
        return;
    emit finished();
}

// On a running reply this cancels with the usual error and finished signals. On one that has ended
// it emits neither, but still discards the unread bytes and closes the device.
void BoundedReply::abort()
{
    const QPointer<BoundedReply> self(this);
    if (!m_ended)
        fail(QNetworkReply::OperationCanceledError, tr("Operation canceled"));
    if (!self)
        return;
    m_buffer.clear();
    m_bufferPos = 0;
    if (isOpen())
        QNetworkReply::close();
}

void BoundedReply::close()
{
    if (m_ended)
        return;
    // Closed and emptied before fail() emits, so slots of the error signal find no bytes left to
    // read.
    QNetworkReply::close();
    m_buffer.clear();
    m_bufferPos = 0;
    fail(QNetworkReply::OperationCanceledError, tr("Operation canceled"));
}
