#pragma once

// Client of the question-and-answer service: the list of prepared ("smart")
// questions and the answer to one of them. Requests and replies are IMClient
// protobuf messages carried as raw HTTP bodies.
//
// GUI thread only: every method and every callback.

#include "vornim_global.h"
#include "qaquestion/qaitem.h"

#include "httpclient/httpclientcallback.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QVector>

#include <functional>
#include <limits>
#include <string>

class HttpClient;
class QTimer;

namespace MessageDef {

struct GetQAResponse
{
    int type = std::numeric_limits<int>::max();
    // Serialized IMClient body of `type`; binary, may hold zero bytes.
    std::string msg;
};

} // namespace MessageDef

namespace Imx {

struct ReqQaquesRet
{
    qint64 reqId = std::numeric_limits<qint64>::max();
    int code = 0;
    QString msg;
    // The QNetworkReply error of a request that failed on its way; 0 otherwise.
    int networkError = 0;
};

class VORNIM_EXPORT Qaquestion : public QObject
{
    Q_OBJECT

public:
    using ListCallback = std::function<void(const ReqQaquesRet &, QVector<MessageDef::QAItem> &)>;
    using AnswerCallback = std::function<void(const ReqQaquesRet &, MessageDef::GetQAResponse &)>;

    static constexpr int kTimeoutMs = 2000;

    explicit Qaquestion(QObject *parent = nullptr);
    ~Qaquestion() override;

    // Each returns the request id, or -1 when nothing was sent. Every
    // request ends in exactly one callback unless it is cancelled first; a
    // request that gets no answer within kTimeoutMs reports
    // QNetworkReply::TimeoutError.
    qint64 reqQaquestionList(const ListCallback &callback);
    qint64 ReqQAnswerData(int qaId, AnswerCallback callback);
    // Forgets the request: its callback never runs. Unknown ids are ignored.
    void cancle(qint64 reqId);

    // Test seam: the guard of each request.
    void setTimeoutMsForTest(int ms) { m_timeoutMs = ms; }

private:
    struct PendingEntry
    {
        ListCallback listCallback;
        AnswerCallback answerCallback;
        int kind = 0;
        QTimer *guard = nullptr;
    };

    qint64 send(const QString &path, const char *operation, const std::string &body, PendingEntry entry);
    bool takeEntry(qint64 id, PendingEntry &entry);
    void onFinished(qint64 id, const QByteArray &body);
    void onError(qint64 id, int code);

    QMap<qint64, PendingEntry> m_pending;
    HttpClientCallBack m_callbacks;
    HttpClient *m_client = nullptr;
    int m_timeoutMs = kTimeoutMs;
};

} // namespace Imx
