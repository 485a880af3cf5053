/*
 * Runs one HTTP request through a libcurl easy handle and shows it to the caller as a Qt reply
 * that holds a bounded amount of unread body. The constructor queues start(), configure() fills
 * the handle, and the callbacks then store what curl brings while flush() turns the stored state
 * into signals. A full buffer pauses curl, and taking bytes out queues the resume. done() closes
 * the transfer or hands over to follow(), which sends the next request on the same handle or
 * through an inner Qt reply read by readInner(). Slots may abort or delete the reply during a
 * signal, so m_ended and a QPointer are checked before going on.
 */
#include "boundedreply.h"

#include "httpclient/boundedaccessmanager.h"
#include "curlmulti.h"

#include <QMetaObject>

#include <curl/curl.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

namespace {

CURL *easyOf(void *handle)
{
    return static_cast<CURL *>(handle);
}

bool isTokenChar(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    // strchr also finds the terminating null of its string, so without the first test a null byte
    // would pass as a token character.
    return c != '\0' && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

bool isToken(const QByteArray &text)
{
    // all_of is true for an empty range, so an empty name has to be turned down separately.
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), isTokenChar);
}

// A null byte counts as well: these texts go to curl as C strings and would be cut there. A CR or
// LF inside a header value would begin a header line of its own.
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
    // Custom operations carry their verb in the request. configure() uses the result only for
    // DELETE and custom verbs; for the others curl derives the word from the option set there.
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
    // Codes without a case of their own fall into two groups: 502 gives UnknownServerError, 422
    // gives UnknownContentError.
    default: return status > 500 ? QNetworkReply::UnknownServerError : QNetworkReply::UnknownContentError;
    }
}

// The code Qt gives for the same end of a connection or an answer.
QNetworkReply::NetworkError errorForCurl(CURLcode result, long osErrno)
{
    switch (result) {
    case CURLE_COULDNT_CONNECT:
        // curl has one code for every failed connect, so the socket's errno decides between a
        // timeout and a refusal.
        return osErrno == ETIMEDOUT ? QNetworkReply::TimeoutError : QNetworkReply::ConnectionRefusedError;
    case CURLE_COULDNT_RESOLVE_HOST: return QNetworkReply::HostNotFoundError;
    case CURLE_OPERATION_TIMEDOUT: return QNetworkReply::TimeoutError;
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_SEND_ERROR:
        return QNetworkReply::RemoteHostClosedError;
    case CURLE_RECV_ERROR:
        // Without a socket error it is curl's refusal of a chunked body.
        return osErrno != 0 ? QNetworkReply::RemoteHostClosedError : QNetworkReply::ProtocolFailure;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_UNSUPPORTED_PROTOCOL: // an answer that is no HTTP/1.x
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_OUT_OF_MEMORY: // a head line past curl's own bound
    case CURLE_WRITE_ERROR:
        return QNetworkReply::ProtocolFailure;
    case CURLE_URL_MALFORMAT: return QNetworkReply::ProtocolInvalidOperationError;
    default: return QNetworkReply::UnknownNetworkError;
    }
}

// 300 and 304 are not in the list, so they reach the caller as ordinary answers even when
// redirects are followed.
bool isFollowedStatus(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 305 || status == 307 || status == 308;
}

// The method a redirect goes on with, as Qt chooses it.
QNetworkAccessManager::Operation redirectOperation(QNetworkAccessManager::Operation op, int status)
{
    // 307 and 308 keep the method, and HEAD stays HEAD. Everything else becomes GET: a POST
    // answered with 303 goes on as GET and follow() drops its body, while a PUT answered with 307
    // is sent again as PUT.
    if (status == 307 || status == 308 || op == QNetworkAccessManager::HeadOperation)
        return op;
    return QNetworkAccessManager::GetOperation;
}

// Gives the first field of that name in any letter case. A missing field and one with an empty
// value both come back empty, so callers cannot tell them apart.
QByteArray headerValue(const QList<QPair<QByteArray, QByteArray>> &headers, const char *name)
{
    for (const auto &header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return header.second;
    }
    return QByteArray();
}

} // namespace

// curl's callbacks, each with curl's own signature.
struct BoundedReplyCallbacks
{
    static size_t body(char *data, size_t size, size_t count, void *user)
    {
        auto *reply = static_cast<BoundedReply *>(user);
        const size_t bytes = size * count;
        if (reply->m_ended)
            return CURL_WRITEFUNC_ERROR;
        // No room: curl keeps the piece and reads no further until the
        // reader has taken what is held.
        if (reply->room() <= 0) {
            reply->m_paused = true;
            return CURL_WRITEFUNC_PAUSE;
        }
        // A piece is taken whole as soon as there is any room, so the bound can be passed by less
        // than one piece: with a bound of 100 and 90 held, a piece of 50 leaves 150 minus 10, that
        // is 140.
        reply->append(data, qint64(bytes));
        reply->m_received += qint64(bytes);
        reply->m_multi->touch(reply);
        return bytes;
    }

    static size_t header(char *data, size_t size, size_t count, void *user)
    {
        auto *reply = static_cast<BoundedReply *>(user);
        const size_t bytes = size * count;
        // The size is capped before it is narrowed to int; one byte over the limit is enough to
        // trip the check below. Both counters run on through interim answers and trailers, since
        // only configure() sets them back.
        reply->m_headBytes += int(qMin<size_t>(bytes, BoundedReply::kMaxHeadBytes + 1));
        ++reply->m_headLines;
        if (reply->m_headBytes > BoundedReply::kMaxHeadBytes || reply->m_headLines > BoundedReply::kMaxHeadLines)
            return refuse(reply, QNetworkReply::ProtocolFailure, QStringLiteral("The answer's head is too large"));
        if (reply->m_headDone)
            return bytes; // a chunked body's trailers: counted, not used
        QByteArray line(data, int(bytes));
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        // Returning fewer bytes than curl handed over makes it end the transfer. A refusal and a
        // followed redirect both stop it this way, and done() tells them apart by m_ownError and
        // m_redirectTarget.
        if (line.isEmpty())
            return headEnded(reply) ? bytes : 0;
        if (reply->m_atHeadStart) {
            // curl hands over the status line first; its code comes from
            // curl, only the text after it is kept as the reason phrase.
            reply->m_atHeadStart = false;
            // For "HTTP/1.1 404 Not Found" the spaces are at 8 and 12, so the reason starts at 13:
            // "Not Found". A status line without a second space leaves the reason empty.
            const int first = line.indexOf(' ');
            const int second = first < 0 ? -1 : line.indexOf(' ', first + 1);
            reply->m_reason = second < 0 ? QByteArray() : line.mid(second + 1);
            return bytes;
        }
        // The fields themselves are read from curl once the head has ended.
        return bytes;
    }

    // The final answer's fields as curl split them, in the order they came.
    static void takeFields(BoundedReply *reply)
    {
        // Cleared first, as done() may call this again for the same answer. The strings belong to
        // the handle and can change with later curl calls, hence the copies. CURLH_HEADER leaves
        // out trailers and the fields of interim answers.
        reply->m_headers.clear();
        CURL *easy = easyOf(reply->m_easy);
        for (curl_header *field = curl_easy_nextheader(easy, CURLH_HEADER, -1, nullptr); field;
             field = curl_easy_nextheader(easy, CURLH_HEADER, -1, field))
            reply->m_headers.append({QByteArray(field->name), QByteArray(field->value)});
    }

    // The 0 works for both kinds of caller: header() returns it to curl as a short count, and
    // headEnded() returns it as false. done() then reports the stored error instead of curl's
    // general write error.
    static size_t refuse(BoundedReply *reply, QNetworkReply::NetworkError code, const QString &text)
    {
        reply->m_ownError = code;
        reply->m_ownErrorText = text;
        return 0;
    }

    // The blank line after a head: an interim answer, or the answer itself.
    static bool headEnded(BoundedReply *reply)
    {
        long status = 0;
        curl_easy_getinfo(easyOf(reply->m_easy), CURLINFO_RESPONSE_CODE, &status);
        if (status < 200) {
            if (status == 101)
                return refuse(reply, QNetworkReply::ProtocolFailure, QStringLiteral("The server switched protocols"));
            // An interim answer such as 100 is followed by another head, so m_atHeadStart is set
            // again and the next line is read as a status line. The count keeps a server from
            // sending such answers without end.
            if (++reply->m_interim > BoundedReply::kMaxInterimAnswers)
                return refuse(reply, QNetworkReply::ProtocolFailure, QStringLiteral("Too many interim answers"));
            reply->m_atHeadStart = true;
            return true;
        }
        reply->m_status = int(status);
        reply->m_headDone = true;
        takeFields(reply);
        const bool chunked = !headerValue(reply->m_headers, "Transfer-Encoding").isEmpty();
        curl_off_t length = -1;
        curl_easy_getinfo(easyOf(reply->m_easy), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        // -1 means that the length is unknown. A Content-Length on a HEAD, 204 or 304 answer
        // describes a body that does not come: a HEAD answer declaring 5000 would otherwise show
        // progress towards 5000 with nothing received.
        reply->m_total = chunked || reply->m_op == QNetworkAccessManager::HeadOperation || status == 204
                                 || status == 304
                             ? -1
                             : qint64(length);
        // Under ManualRedirectPolicy the redirect passes through as a normal answer. Otherwise the
        // false returned below stops curl before the redirect's own body is read.
        if (isFollowedStatus(reply->m_status) && reply->m_policy != QNetworkRequest::ManualRedirectPolicy) {
            // Ends this transfer; the next is sent from done().
            QNetworkReply::NetworkError why = QNetworkReply::NoError;
            reply->m_redirectTarget = redirectTarget(reply, &why);
            if (why != QNetworkReply::NoError)
                return refuse(reply, why, why == QNetworkReply::TooManyRedirectsError ? QStringLiteral("Too many redirects")
                                                                                     : QStringLiteral("Unsupported redirect"));
            return false;
        }
        reply->m_multi->touch(reply);
        return true;
    }

    // Where a redirect leads, or why it is not followed, as Qt decides.
    static QUrl redirectTarget(BoundedReply *reply, QNetworkReply::NetworkError *why)
    {
        QUrl target = QUrl::fromEncoded(headerValue(reply->m_headers, "Location"));
        if (!target.isValid() || target.isEmpty()) {
            *why = QNetworkReply::ProtocolUnknownError;
            return QUrl();
        }
        // Counts the redirects still allowed; follow() takes one off each time. With 0 allowed,
        // the first redirect already ends here.
        if (reply->m_redirectsLeft <= 0) {
            *why = QNetworkReply::TooManyRedirectsError;
            return QUrl();
        }
        const QUrl from = reply->url();
        if (target.isRelative())
            target = from.resolved(target);
        const QString scheme = target.scheme().toLower();
        if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
            *why = QNetworkReply::ProtocolUnknownError;
            return QUrl();
        }
        if (reply->m_policy == QNetworkRequest::SameOriginRedirectPolicy
            && (target.host() != from.host() || scheme != from.scheme().toLower() || target.port() != from.port())) {
            *why = QNetworkReply::InsecureRedirectError;
            return QUrl();
        }
        return target;
    }

    static size_t upload(char *data, size_t size, size_t count, void *user)
    {
        auto *reply = static_cast<BoundedReply *>(user);
        const qint64 left = reply->m_uploadTotal - reply->m_uploadRead;
        // Never reads past the announced length: with 10 in total and 8 already sent, a request
        // for 4096 bytes reads 2. Once nothing is left, the 0 returned tells curl that the body is
        // complete.
        const qint64 want = qMin<qint64>(qint64(size * count), left);
        if (want <= 0)
            return 0;
        QIODevice *device = reply->m_outgoing;
        const qint64 got = device ? device->read(data, want) : -1;
        if (got > 0) {
            reply->m_uploadRead += got;
            return size_t(got);
        }
        // A result of 0 implies a device, as a missing one gives -1, so the pointer needs no
        // further test. The readyRead handler set up in the constructor ends this pause.
        if (got == 0 && device->isSequential() && device->isOpen() && !device->atEnd()) {
            // Nothing yet: curl waits until the device has more.
            reply->m_uploadPaused = true;
            return CURL_READFUNC_PAUSE;
        }
        // A device that stops short of its length fails the request: the
        // server would take what came as the whole body.
        reply->m_ownError = QNetworkReply::UnknownNetworkError;
        reply->m_ownErrorText = QStringLiteral("The upload ended before its length");
        return CURL_READFUNC_ABORT;
    }

    // curl sends the body again on a new connection when a kept one was
    // closed under the request.
    static int seek(void *user, curl_off_t offset, int origin)
    {
        auto *reply = static_cast<BoundedReply *>(user);
        QIODevice *device = reply->m_outgoing;
        if (origin != SEEK_SET || !device || device->isSequential())
            return CURL_SEEKFUNC_CANTSEEK;
        // curl counts from the start of the body, the device from its own start: with a body
        // beginning at 100, offset 0 seeks to 100. m_uploadRead follows, or upload() would work
        // out the wrong remainder.
        if (!device->seek(reply->m_outgoingStart + offset))
            return CURL_SEEKFUNC_FAIL;
        reply->m_uploadRead = offset;
        return CURL_SEEKFUNC_OK;
    }

    static int progress(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t upNow)
    {
        auto *reply = static_cast<BoundedReply *>(user);
        // curl calls this repeatedly even when nothing has moved, so only a change is passed on.
        // Any return value other than 0 would abort the transfer.
        if (qint64(upNow) != reply->m_uploadNow) {
            reply->m_uploadNow = qint64(upNow);
            reply->m_multi->touch(reply);
        }
        return 0;
    }

    static int socketOptions(void *, curl_socket_t fd, curlsocktype purpose)
    {
        if (purpose == CURLSOCKTYPE_IPCXN) {
            // Upload progress counts bytes once the kernel has taken them, so the send buffer
            // limits how far it runs ahead of the network. A failed setsockopt is no error here:
            // the connection goes on with the system's size.
            const int bytes = BoundedReply::kSendBufferBytes;
            setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
        }
        return CURL_SOCKOPT_OK;
    }
};

BoundedReply::BoundedReply(BoundedAccessManager *manager, QNetworkAccessManager::Operation op,
                           const QNetworkRequest &request, QIODevice *outgoingData)
    : HeldReply(manager)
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
    // Kept once it is drained: no allocation for each piece of a long answer.
    m_buffer.reserve(int(kDeliveryBytes));

    // A policy set on the request wins over the manager's.
    const QVariant policy = request.attribute(QNetworkRequest::RedirectPolicyAttribute);
    m_policy = policy.isValid() ? QNetworkRequest::RedirectPolicy(policy.toInt()) : manager->redirectPolicy();
    m_redirectsLeft = request.maximumRedirectsAllowed();
    if (m_outgoing) {
        // The body begins where the device stands now, not at its start; the default length and
        // every later seek are measured from here.
        m_outgoingStart = m_outgoing->pos();
        // A sequential body that had nothing more for curl goes on.
        connect(m_outgoing, &QIODevice::readyRead, this, [this] {
            if (m_uploadPaused && !m_ended) {
                m_uploadPaused = false;
                // The mask sets both directions at once. If the receiving side still waits for
                // room it has to be named again, or feeding the upload would also set the download
                // going.
                if (m_multi)
                    m_multi->resume(this, m_paused ? CURLPAUSE_RECV : CURLPAUSE_CONT);
            }
        });
    }

    // Later, as Qt does: the caller connects to the reply first.
    QMetaObject::invokeMethod(this, [this] { start(); }, Qt::QueuedConnection);
}

BoundedReply::~BoundedReply()
{
    m_ended = true;
    // The handle has to leave the multi before curl_easy_cleanup() frees it.
    release();
    if (m_easy)
        curl_easy_cleanup(easyOf(m_easy));
    m_easy = nullptr;
}

// The transfer is removed before its header list is freed, as curl reads the list while it runs.
// The easy handle itself stays until the destructor, so follow() can reuse it. After done() this
// calls remove() a second time for the same reply.
void BoundedReply::release()
{
    if (m_multi && m_easy)
        m_multi->remove(this);
    if (m_headerList)
        curl_slist_free_all(static_cast<curl_slist *>(m_headerList));
    m_headerList = nullptr;
}

void BoundedReply::detach()
{
    // The manager goes: it deletes this reply right after, without a word.
    m_ended = true;
    release();
    // Cleared only after release() has used it; the destructor's own release() then leaves the
    // multi alone.
    m_multi = nullptr;
}

void BoundedReply::start()
{
    // An abort() or close() between construction and this queued call has already ended the reply,
    // and nothing may be sent after that.
    if (m_ended)
        return;
    if (!m_manager) {
        fail(QNetworkReply::OperationCanceledError, tr("Operation canceled"));
        return;
    }
    m_multi = CurlMulti::of(m_manager);
    // When configure() returns false it has already called fail(), whose signals may have led to
    // this reply's deletion, so no member is touched afterwards.
    if (!configure())
        return;
    if (!m_multi->add(this))
        fail(QNetworkReply::UnknownNetworkError, tr("The request could not be started"));
}

bool BoundedReply::configure()
{
    // Serves the first request and each followed redirect. The reset drops the handle's pointer to
    // the old header list, so it comes before that list is freed.
    if (!m_easy)
        m_easy = curl_easy_init();
    else
        curl_easy_reset(easyOf(m_easy));
    if (m_headerList)
        curl_slist_free_all(static_cast<curl_slist *>(m_headerList));
    m_headerList = nullptr;
    CURL *easy = easyOf(m_easy);

    // The fragment is not part of a request, and user info left in the URL would make curl send
    // credentials from it.
    m_urlBytes = url().toEncoded(QUrl::RemoveFragment | QUrl::RemoveUserInfo);
    if (hasLineBreak(m_urlBytes) || m_urlBytes.contains(' ')) {
        fail(QNetworkReply::ProtocolInvalidOperationError, tr("Invalid URL"));
        return false;
    }
    m_uploadTotal = 0;
    m_uploadRead = 0;
    m_uploadNow = 0;
    // -1 differs from the 0 in m_uploadNow, so the first flush() with a body reports progress of 0
    // out of the total.
    m_uploadTold = -1;
    if (m_outgoing) {
        bool known = false;
        const qint64 declared = m_request.header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        // A declared length wins. Without one it is what lies after the start: a device of 500
        // bytes standing at 100 gives 400.
        m_uploadTotal = known ? declared : m_outgoing->size() - m_outgoingStart;
        if (m_uploadTotal < 0) {
            fail(QNetworkReply::ProtocolInvalidOperationError, tr("Invalid upload length"));
            return false;
        }
        // After a 307 or 308 the first sending has moved a random-access device, so it is put back
        // to the start of the body.
        if (m_outgoing->pos() != m_outgoingStart && !m_outgoing->seek(m_outgoingStart)) {
            fail(QNetworkReply::UnknownNetworkError, tr("The upload cannot be sent again"));
            return false;
        }
    }

    // Only the request's own headers, as Qt sends them; curl's Accept and
    // Expect (a wait of a second before a large body) are not.
    curl_slist *headers = nullptr;
    bool hasAccept = false;
    const QList<QByteArray> names = m_request.rawHeaderList();
    for (const QByteArray &name : names) {
        const QByteArray lower = name.toLower();
        // curl writes these itself from the URL, the upload size and the state of the connection;
        // a second copy from the request could contradict them.
        if (lower == "host" || lower == "connection" || lower == "content-length" || lower == "keep-alive"
            || lower == "transfer-encoding" || lower == "proxy-connection" || lower == "expect")
            continue;
        const QByteArray value = m_request.rawHeader(name);
        if (!isToken(name) || hasLineBreak(value)) {
            // The list is not in m_headerList yet, so release() would not free it.
            curl_slist_free_all(headers);
            fail(QNetworkReply::ProtocolInvalidOperationError, tr("Invalid request header"));
            return false;
        }
        hasAccept = hasAccept || lower == "accept";
        // "Name;" is curl's way of sending a header without a value.
        headers = curl_slist_append(headers, (value.isEmpty() ? name + ';' : name + ": " + value).constData());
    }
    // A name with a colon and nothing after it removes curl's own header, unlike the "Name;" form
    // above, which sends an empty one.
    headers = curl_slist_append(headers, "Expect:");
    if (!hasAccept)
        headers = curl_slist_append(headers, "Accept:");
    // curl keeps the pointer without copying the list, so it has to live until release() or the
    // next configure().
    m_headerList = headers;

    curl_easy_setopt(easy, CURLOPT_PRIVATE, this);
    curl_easy_setopt(easy, CURLOPT_URL, m_urlBytes.constData());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http");
    // Redirects are followed by the reply itself, as Qt follows them.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    // The manager chose curl because this address goes without a proxy:
    // curl must not take one from the environment.
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");
    // Keeps curl from using signals for its timeouts, as these would reach the whole multithreaded
    // process.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    // A compressed body is passed on as it came, so m_received stays comparable with the declared
    // length. Chunked framing is still removed by curl.
    curl_easy_setopt(easy, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kDeliveryBytes);
    curl_easy_setopt(easy, CURLOPT_MAXAGE_CONN, kKeptConnectionSeconds);
    if (m_maxDeclared > 0)
        curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(m_maxDeclared));
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &BoundedReplyCallbacks::body);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &BoundedReplyCallbacks::header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_READFUNCTION, &BoundedReplyCallbacks::upload);
    curl_easy_setopt(easy, CURLOPT_READDATA, this);
    curl_easy_setopt(easy, CURLOPT_SEEKFUNCTION, &BoundedReplyCallbacks::seek);
    curl_easy_setopt(easy, CURLOPT_SEEKDATA, this);
    // curl calls the progress callback only when this is 0; by default it is off.
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &BoundedReplyCallbacks::progress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(easy, CURLOPT_SOCKOPTFUNCTION, &BoundedReplyCallbacks::socketOptions);

    const bool hasBody = m_outgoing != nullptr;
    switch (m_op) {
    case QNetworkAccessManager::GetOperation:
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        break;
    case QNetworkAccessManager::HeadOperation:
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        break;
    case QNetworkAccessManager::PutOperation:
        curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(easy, CURLOPT_INFILESIZE_LARGE, curl_off_t(m_uploadTotal));
        break;
    case QNetworkAccessManager::PostOperation:
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        // Without a body m_uploadTotal is 0, so the length is still stated and curl does not fall
        // back to a chunked upload.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(m_uploadTotal));
        break;
    default:
        // DELETE and custom verbs, with a body when there is one.
        if (hasBody) {
            // POST is set only to have curl read and send a body; the custom verb below replaces
            // the word itself. Without a body the handle stays at its default GET form and only
            // the word changes.
            curl_easy_setopt(easy, CURLOPT_POST, 1L);
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(m_uploadTotal));
        }
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, m_verb.constData());
        break;
    }

    // Clears what a previous answer in a redirect chain left behind, so the head limits hold for
    // each request. m_redirectsLeft is not reset, as it limits the whole chain.
    m_atHeadStart = true;
    m_interim = 0;
    m_headBytes = 0;
    m_headLines = 0;
    m_headDone = false;
    m_status = 0;
    m_reason.clear();
    m_headers.clear();
    m_ownError = QNetworkReply::NoError;
    m_ownErrorText.clear();
    m_redirectTarget = QUrl();
    m_paused = false;
    m_uploadPaused = false;
    m_total = -1;
    return true;
}

qint64 BoundedReply::held() const
{
    // Unread bytes can lie in two places, this class's buffer past m_bufferPos and QIODevice's own
    // buffer, and both count against the bound.
    return m_buffer.size() - m_bufferPos + QNetworkReply::bytesAvailable();
}

qint64 BoundedReply::room() const
{
    const qint64 bound = readBufferSize();
    // A size of 0 means no bound, as in Qt. With one, the result can be negative: a bound of 100
    // with 140 held gives -40, so callers test for <= 0 rather than for 0.
    if (bound <= 0)
        return std::numeric_limits<qint64>::max();
    return bound - held();
}

qint64 BoundedReply::bytesAvailable() const
{
    return held();
}

void BoundedReply::setReadBufferSize(qint64 size)
{
    QNetworkReply::setReadBufferSize(size);
    if (m_inner)
        m_inner->setReadBufferSize(size);
    // A larger bound may make room for a paused transfer, and no read would come to resume it.
    resumeLater();
}

void BoundedReply::append(const char *data, qint64 size)
{
    // The part already read is cut off only once it is at least half of the buffer, which keeps
    // the moving cheap: with 60 of 100 bytes read, 40 are moved to the front.
    if (m_bufferPos > 0 && m_bufferPos >= m_buffer.size() / 2) {
        m_buffer.remove(0, int(m_bufferPos));
        m_bufferPos = 0;
    }
    m_buffer.append(data, int(size));
}

qint64 BoundedReply::readData(char *data, qint64 maxSize)
{
    const qint64 have = m_buffer.size() - m_bufferPos;
    // 0 means nothing yet, -1 that no more will come. Held bytes are served first, so a finished
    // reply can still be read to its end.
    if (have <= 0)
        return m_ended ? -1 : 0;
    const qint64 n = qMin(have, maxSize);
    std::memcpy(data, m_buffer.constData() + m_bufferPos, size_t(n));
    m_bufferPos += n;
    if (m_bufferPos == m_buffer.size()) {
        m_buffer.resize(0); // keeps its capacity (reserved)
        m_bufferPos = 0;
    }
    // Room again: curl goes on, outside the reader's call.
    if (m_paused || m_inner)
        resumeLater();
    return n;
}

QByteArray BoundedReply::takeHeld()
{
    // Bytes put back into QIODevice's own buffer come first; rare.
    if (QNetworkReply::bytesAvailable() > 0)
        return readAll();
    QByteArray held;
    // With nothing read yet the whole buffer is handed over without a copy; otherwise only the
    // unread tail is copied.
    if (m_bufferPos == 0)
        held.swap(m_buffer);
    else
        held = m_buffer.mid(int(m_bufferPos));
    m_buffer = QByteArray();
    m_bufferPos = 0;
    // Room for what may come before the next take, in one allocation.
    m_buffer.reserve(int(readBufferSize() > 0 ? readBufferSize() + kDeliveryBytes : kDeliveryBytes));
    if (m_paused || m_inner)
        resumeLater();
    return held;
}

void BoundedReply::resumeLater()
{
    if (m_resumeQueued || m_ended)
        return;
    // Many small reads lead to one queued call. The flag is cleared before resumeIfRoom() runs, so
    // that a read made from a slot inside it can queue the next. If the reply is deleted first, Qt
    // drops the call.
    m_resumeQueued = true;
    QMetaObject::invokeMethod(this, [this] {
        m_resumeQueued = false;
        resumeIfRoom();
    }, Qt::QueuedConnection);
}

void BoundedReply::resumeIfRoom()
{
    if (m_ended || room() <= 0)
        return;
    // Once an inner reply exists, curl's part is over and room is filled from that reply instead.
    if (m_inner) {
        readInner();
        return;
    }
    if (!m_paused || !m_multi)
        return;
    // Cleared before resuming, since curl may hand over the kept piece during the call and body()
    // may pause again; clearing it afterwards would lose that pause. The mask keeps a waiting
    // upload paused.
    m_paused = false;
    m_multi->resume(this, m_uploadPaused ? CURLPAUSE_SEND : CURLPAUSE_CONT);
}

void BoundedReply::publishHead()
{
    // Several of one name make one value, as Qt joins them.
    QList<QPair<QByteArray, QByteArray>> joined;
    for (const auto &header : qAsConst(m_headers)) {
        // setRawHeader() replaces an earlier value, so repeated fields are joined first: "Vary: a"
        // and "vary: b" become "a, b" under the first spelling. Cookies get a line break, as their
        // values may contain commas.
        auto it = std::find_if(joined.begin(), joined.end(), [&header](const QPair<QByteArray, QByteArray> &seen) {
            return seen.first.compare(header.first, Qt::CaseInsensitive) == 0;
        });
        if (it == joined.end())
            joined.append(header);
        else
            it->second += (header.first.compare("set-cookie", Qt::CaseInsensitive) == 0 ? "\n" : ", ") + header.second;
    }
    for (const auto &header : qAsConst(joined))
        setRawHeader(header.first, header.second);
    setAttribute(QNetworkRequest::HttpStatusCodeAttribute, m_status);
    setAttribute(QNetworkRequest::HttpReasonPhraseAttribute, m_reason);
    const QByteArray location = headerValue(joined, "Location");
    if (m_status >= 300 && m_status < 400 && !location.isEmpty())
        setAttribute(QNetworkRequest::RedirectionTargetAttribute, QUrl::fromEncoded(location));
    // Set before the signal, so that a flush() reached from a slot does not publish the head
    // twice.
    m_headTold = true;
    emit metaDataChanged();
}

void BoundedReply::flush()
{
    if (m_ended)
        return;
    // The order is upload progress, head, then body, so a reader knows the status and headers at
    // its first readyRead. After each signal a null pointer shows deletion and m_ended an abort.
    const QPointer<BoundedReply> self(this);
    if (m_uploadTotal > 0 && m_uploadNow != m_uploadTold) {
        m_uploadTold = m_uploadNow;
        emit uploadProgress(m_uploadNow, m_uploadTotal);
        if (!self || m_ended)
            return;
    }
    if (m_headDone && !m_headTold) {
        publishHead();
        if (!self || m_ended)
            return;
    }
    if (!tellReceived())
        return;
    // A slot that read during readyRead may have made room.
    resumeIfRoom();
}

bool BoundedReply::tellReceived()
{
    const QPointer<BoundedReply> self(this);
    if (m_received != m_told) {
        // Updated before the signal, so a nested call does not announce the same bytes again.
        // Pieces that came in between share one signal: three of 1000 give one readyRead and a
        // progress of 3000. False means that the caller must stop.
        m_told = m_received;
        emit readyRead();
        if (!self || m_ended)
            return false;
        emit downloadProgress(m_received, m_total);
        if (!self || m_ended)
            return false;
    }
    return true;
}

void BoundedReply::done(int code)
{
    const auto result = CURLcode(code);
    long osErrno = 0;
    // Read while the handle still holds the finished transfer's state, which the reset in
    // configure() would clear.
    curl_easy_getinfo(easyOf(m_easy), CURLINFO_OS_ERRNO, &osErrno);
    m_multi->remove(this);
    // A followed redirect reaches this point as a write error, because header() cut it off, so it
    // is recognised before the result is looked at.
    if (m_ownError == QNetworkReply::NoError && !m_redirectTarget.isEmpty()) {
        follow();
        return;
    }
    if (result == CURLE_FILESIZE_EXCEEDED) {
        // The declared length is past the limit: told like any head, the
        // limit refuses it there.
        long status = 0;
        curl_easy_getinfo(easyOf(m_easy), CURLINFO_RESPONSE_CODE, &status);
        m_status = int(status);
        m_headDone = true;
        BoundedReplyCallbacks::takeFields(this);
    }
    const QPointer<BoundedReply> self(this);
    flush();
    if (!self || m_ended)
        return;
    if (result == CURLE_OK && !m_headDone) {
        // curl ends a head cut off by the close without an error.
        fail(QNetworkReply::RemoteHostClosedError, tr("Connection closed"));
        return;
    }
    if (result == CURLE_OK) {
        // Set before any signal, so an abort() from a slot does not run fail() and finish a second
        // time.
        m_ended = true;
        release();
        if (m_status >= 400) {
            // The error page stays readable, as with Qt.
            const QNetworkReply::NetworkError error = errorForStatus(m_status);
            setError(error, tr("Error transferring %1 - server replied: %2")
                                .arg(url().toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo),
                                     QString::fromLatin1(m_reason)));
            emit errorOccurred(error);
            if (!self)
                return;
        }
        finish();
        return;
    }
    // Checked before curl's code, which says only that a callback stopped the transfer.
    if (m_ownError != QNetworkReply::NoError) {
        fail(m_ownError, m_ownErrorText);
        return;
    }
    if (result == CURLE_FILESIZE_EXCEEDED) {
        fail(QNetworkReply::UnknownContentError, tr("The answer is larger than its limit"));
        return;
    }
    fail(errorForCurl(result, osErrno), QString::fromUtf8(curl_easy_strerror(result)));
}

bool BoundedReply::follow()
{
    const QUrl target = m_redirectTarget;
    m_redirectTarget = QUrl();
    --m_redirectsLeft;
    // Needs the redirect's status, which configure() sets back to 0 further down.
    m_op = redirectOperation(m_op, m_status);
    m_verb = verbOf(m_op, m_request);
    if (m_op == QNetworkAccessManager::GetOperation || m_op == QNetworkAccessManager::HeadOperation) {
        // The device may go on emitting readyRead, which must no longer resume this reply. The
        // length and type headers go too, as they described the dropped body.
        if (m_outgoing)
            m_outgoing->disconnect(this);
        m_outgoing = nullptr;
        m_request.setHeader(QNetworkRequest::ContentLengthHeader, QVariant());
        m_request.setHeader(QNetworkRequest::ContentTypeHeader, QVariant());
    }
    m_request.setUrl(target);
    // Qt's layer may take over below and then continues the same count: of 5 allowed, after two
    // followed, it gets 3.
    m_request.setMaximumRedirectsAllowed(m_redirectsLeft);
    setUrl(target);
    setOperation(m_op);
    const QPointer<BoundedReply> self(this);
    emit redirected(target);
    if (!self || m_ended)
        return false;
    if (!m_manager) {
        fail(QNetworkReply::OperationCanceledError, tr("Operation canceled"));
        return false;
    }
    // Asked again for every hop, since the new address may need the other way even if the last one
    // did not.
    if (m_manager->readsItself(m_op, m_request, m_outgoing)) {
        if (!configure())
            return false;
        if (!m_multi->add(this)) {
            fail(QNetworkReply::UnknownNetworkError, tr("The request could not be started"));
            return false;
        }
        return true;
    }
    // Qt's own layer carries it on (https, say); its answer is passed on
    // from here under the same bound.
    release();
    if (m_outgoing)
        m_outgoing->seek(m_outgoingStart);
    m_inner = m_manager->qtRequest(m_op, m_request, m_outgoing);
    // The inner reply is deleted together with this one.
    m_inner->setParent(this);
    m_inner->setReadBufferSize(readBufferSize());
    connect(m_inner, &QNetworkReply::metaDataChanged, this, &BoundedReply::innerMetaData);
    connect(m_inner, &QIODevice::readyRead, this, &BoundedReply::readInner);
    // The end may come with bytes still unread or with no data signal at all, so readInner()
    // handles it too.
    connect(m_inner, &QNetworkReply::finished, this, &BoundedReply::readInner);
    connect(m_inner, &QNetworkReply::redirected, this, &QNetworkReply::redirected);
    connect(m_inner, &QNetworkReply::uploadProgress, this, &QNetworkReply::uploadProgress);
    return true;
}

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
    // The inner reply follows further redirects itself, so its address may have moved on.
    setUrl(m_inner->url());
    bool known = false;
    const qint64 length = m_inner->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    m_total = known ? length : -1;
    emit metaDataChanged();
}

void BoundedReply::readInner()
{
    if (m_ended || !m_inner)
        return;
    // Bytes beyond the room stay in the inner reply; the next read here queues resumeIfRoom(),
    // which comes back for them.
    const qint64 want = qMin(room(), m_inner->bytesAvailable());
    if (want > 0) {
        const QByteArray piece = m_inner->read(want);
        append(piece.constData(), piece.size());
        m_received += piece.size();
    }
    if (!tellReceived())
        return;
    // The end waits until the inner reply is empty: if it finishes with 300 bytes left and room
    // for 100, the caller reads first and the end is told on a later call.
    if (m_inner->isFinished() && m_inner->bytesAvailable() == 0) {
        if (m_inner->error() == QNetworkReply::NoError) {
            m_ended = true;
            finish();
        } else {
            fail(m_inner->error(), m_inner->errorString());
        }
    }
}

void BoundedReply::fail(QNetworkReply::NetworkError code, const QString &text)
{
    // The first cause wins; later failures are ignored. Bytes already held stay readable, as only
    // abort() and close() discard them.
    if (m_ended)
        return;
    m_ended = true;
    release();
    if (m_inner) {
        // Disconnected first, so the signals that abort() sends are not passed on to the caller.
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

void BoundedReply::finish()
{
    // Callers set m_ended beforehand. The finished state is set before the signals, so slots
    // already see isFinished() as true, and finished() comes last.
    setFinished(true);
    const QPointer<BoundedReply> self(this);
    // The last progress, as Qt tells it: an answer of unknown length is
    // then as long as what came.
    m_told = m_received;
    // With an unknown length and 1234 bytes received, this reports 1234 of 1234.
    emit downloadProgress(m_received, m_total < 0 ? m_received : m_total);
    if (!self)
        return;
    emit readChannelFinished();
    if (!self)
        return;
    emit finished();
}

void BoundedReply::abort()
{
    const QPointer<BoundedReply> self(this);
    if (!m_ended)
        fail(QNetworkReply::OperationCanceledError, tr("Operation canceled"));
    if (!self)
        return;
    // Reached for an already finished reply as well: its unread bytes are dropped without another
    // signal.
    m_buffer.clear();
    m_bufferPos = 0;
    if (isOpen())
        QNetworkReply::close();
}

void BoundedReply::close()
{
    // Once the reply has ended, closing does nothing and the held body stays readable.
    if (m_ended)
        return;
    QNetworkReply::close();
    m_buffer.clear();
    m_bufferPos = 0;
    // Comes last, as its signals may delete the reply; the buffer is therefore cleared before it.
    fail(QNetworkReply::OperationCanceledError, tr("Operation canceled"));
}

// C linkage gives the symbol a plain name that can be looked up at run time; the operation
// therefore crosses as an int and is cast back.
extern "C" VORNCURLREPLY_EXPORT QNetworkReply *vornCurlReply(BoundedAccessManager *manager, int op,
                                                             const QNetworkRequest &request, QIODevice *outgoingData)
{
    return new BoundedReply(manager, QNetworkAccessManager::Operation(op), request, outgoingData);
}
