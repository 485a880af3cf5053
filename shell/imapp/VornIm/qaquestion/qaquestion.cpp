/*
 * Sends question-list and answer requests over HTTP and hands each result to the callback given
 * with the request. Both public calls serialize a protobuf body and go through send, which posts
 * it, starts a guard timer and files the callback in m_pending under the request id. A reply, a
 * network error, the guard or a cancel then calls takeEntry, and whichever comes first removes the
 * entry. The later ones find nothing and return, which is how a callback is kept from running
 * twice.
 */
#include "qaquestion/qaquestion.h"

#include "httpclient/httpclient.h"
#include "vorncfg.h"

#include "im_msg_body.pb.h"

#include <QDebug>
#include <QTimer>
#include <QUrl>

namespace Imx {

namespace {

constexpr int kListRequest = 0;
constexpr int kAnswerRequest = 1;
constexpr int kClientId = 1;
// The most one answer may hold: a list of questions or one answer text as
// JSON, parsed whole in memory.
constexpr qint64 kMaxAnswerBytes = 2LL * 1024 * 1024;

const char kContentType[] = "application/x-www-form-urlencoded";

QString errorText(int code)
{
    return QStringLiteral("智能问答列表请求错误错误,code : %1").arg(code);
}

// The configured base URL may carry credentials or tokens in its query.
QString loggable(const QString &url)
{
    return QUrl(url).adjusted(QUrl::RemoveQuery | QUrl::RemoveUserInfo).toString();
}

} // namespace

Qaquestion::Qaquestion(QObject *parent)
    : QObject(parent)
    , m_client(new HttpClient(nullptr))
{
    // One set of callbacks serves every request; the id passed in tells them apart.
    m_callbacks.finished = [this](qint64 id, const QByteArray &body) { onFinished(id, body); };
    m_callbacks.error = [this](qint64 id, QNetworkReply::NetworkError code) { onError(id, int(code)); };
    m_callbacks.progress = [](qint64, qint64, qint64) {};
}

// Requests still waiting are cancelled before the client is deleted, and their callbacks are
// dropped without being run. The guard timers are children of this object, so QObject deletes
// them.
Qaquestion::~Qaquestion()
{
    for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it)
        m_client->cancle(it.key());
    delete m_client;
    m_client = nullptr;
    m_pending.clear();
}

qint64 Qaquestion::reqQaquestionList(const ListCallback &callback)
{
    IMClient::QAListRequest request;
    request.set_client(kClientId);
    std::string body;
    // A failed serialization returns before send, so no entry or timer is left behind.
    if (!request.SerializeToString(&body))
        return -1;
    PendingEntry entry;
    entry.kind = kListRequest;
    entry.listCallback = callback;
    return send(QStringLiteral("/im-qa/question"), "reqQaquestionList", body, std::move(entry));
}

qint64 Qaquestion::ReqQAnswerData(int qaId, AnswerCallback callback)
{
    IMClient::GetQARequest request;
    request.set_qaid(qaId);
    std::string body;
    if (!request.SerializeToString(&body))
        return -1;
    PendingEntry entry;
    entry.kind = kAnswerRequest;
    entry.answerCallback = std::move(callback);
    return send(QStringLiteral("/im-qa/answer"), "ReqQAnswerData", body, std::move(entry));
}

qint64 Qaquestion::send(const QString &path, const char *operation, const std::string &body, PendingEntry entry)
{
    // Read anew each time: the service address may change while we run.
    // The route joins the address's path; a query the address carries (a
    // session's key) stays on it.
    QUrl address(Vorncfg::getInstance()->getQaQuestionIp(), QUrl::TolerantMode);
    address.setPath(address.path() + path);
    const QString url = address.toString(QUrl::FullyEncoded);
    qDebug() << operation << "url:" << loggable(url);

    // The int constructor copies the bytes with their length, since a protobuf body may contain
    // zeros.
    const QByteArray bytes(body.data(), int(body.size()));
    const qint64 id =
        m_client->post(url, bytes, m_callbacks, m_timeoutMs, QString::fromLatin1(kContentType), kMaxAnswerBytes);

    // The HTTP client counts its time-out from the moment the request goes
    // out, not from the moment it is queued; our own guard bounds the whole
    // wait for the caller.
    entry.guard = new QTimer(this);
    entry.guard->setSingleShot(true);
    entry.guard->setTimerType(Qt::PreciseTimer);
    // The lambda holds just the id, not the entry, so it looks up the current state when it fires.
    // It stops the transfer first and then reports through onError, the same path as a network
    // failure.
    connect(entry.guard, &QTimer::timeout, this, [this, id]() {
        if (!m_pending.contains(id))
            return;
        m_client->cancle(id);
        onError(id, int(QNetworkReply::TimeoutError));
    });
    entry.guard->start(m_timeoutMs);
    m_pending.insert(id, std::move(entry));
    return id;
}

// Moves the entry out of the map before any callback runs, so a callback may start or cancel
// requests without disturbing the entry in use. Returns false for an id already finished or
// cancelled.
bool Qaquestion::takeEntry(qint64 id, PendingEntry &entry)
{
    auto it = m_pending.find(id);
    if (it == m_pending.end())
        return false;
    entry = std::move(it.value());
    m_pending.erase(it);
    if (entry.guard) {
        entry.guard->stop();
        // Deleted later, not at once, because on a time-out this runs inside the timer's own
        // signal.
        entry.guard->deleteLater();
        entry.guard = nullptr;
    }
    return true;
}

void Qaquestion::cancle(qint64 reqId)
{
    PendingEntry entry;
    // The entry goes first, so anything the client still reports for this id finds no callback.
    if (!takeEntry(reqId, entry))
        return;
    m_client->cancle(reqId);
}

void Qaquestion::onFinished(qint64 id, const QByteArray &body)
{
    PendingEntry entry;
    if (!takeEntry(id, entry))
        return;

    ReqQaquesRet result;
    result.reqId = id;
    if (entry.kind == kListRequest) {
        QVector<MessageDef::QAItem> items;
        IMClient::QAListResponse reply;
        // A reply that does not parse still reaches the callback, with code -1 and an empty list;
        // networkError stays 0, which sets it apart from a failed transfer.
        if (reply.ParseFromArray(body.constData(), body.size())) {
            items.reserve(reply.qalist_size());
            for (const IMClient::QAItem &item : reply.qalist()) {
                MessageDef::QAItem out;
                out.id = item.id();
                out.question = QString::fromUtf8(item.question().data(), int(item.question().size()));
                items.append(out);
            }
        } else {
            result.code = -1;
            result.msg = QStringLiteral("解析智能问答列表错误!");
        }
        // The list is a local passed by reference: the callback may change or move it, but must
        // not keep the reference.
        if (entry.listCallback)
            entry.listCallback(result, items);
        return;
    }

    MessageDef::GetQAResponse answer;
    IMClient::GetQAResponse reply;
    // If parsing fails, the answer keeps its default type, the largest int, and an empty msg.
    if (reply.ParseFromArray(body.constData(), body.size())) {
        answer.type = reply.type();
        answer.msg.assign(reply.msg().data(), reply.msg().size());
    } else {
        result.code = -1;
        result.msg = QStringLiteral("解析智能回答错误!");
    }
    if (entry.answerCallback)
        entry.answerCallback(result, answer);
}

// Handles both client errors and the guard's time-out. For a time-out, code is -1 and networkError
// is 4, the value of QNetworkReply::TimeoutError, which also appears in the message text.
void Qaquestion::onError(qint64 id, int code)
{
    PendingEntry entry;
    if (!takeEntry(id, entry))
        return;

    ReqQaquesRet result;
    result.reqId = id;
    result.code = -1;
    result.msg = errorText(code);
    result.networkError = code;
    if (entry.kind == kListRequest) {
        // A failed list request passes an empty list, so the callback has to check the code to
        // tell it from a service without questions.
        QVector<MessageDef::QAItem> items;
        if (entry.listCallback)
            entry.listCallback(result, items);
    } else {
        MessageDef::GetQAResponse answer;
        if (entry.answerCallback)
            entry.answerCallback(result, answer);
    }
}

} // namespace Imx
