#include "imhttprequest.h"

#include "httpclient/boundedaccessmanager.h"
#include "httpclient/replylimit.h"
#include "immsgmanager/immsgmanager.h"
#include "privatefiles.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QThreadStorage>
#include <QTimer>
#include <QUrl>

#include <limits>

namespace {

// One manager per thread and direction: over https or a proxy Qt then
// queues a burst to one host over at most six connections instead of
// opening one per transfer (over plain http each transfer has a connection
// of its own, at most kMaxRunningTransfers a direction), and uploads never
// wait in Qt's queue behind downloads to the same host. They
// are deleted with their thread (with the application for the main thread),
// or earlier once idle.
struct DirectionManagers
{
    BoundedAccessManager download;
    BoundedAccessManager upload;
};

QThreadStorage<DirectionManagers *> &threadManagers()
{
    static QThreadStorage<DirectionManagers *> managers;
    return managers;
}

QNetworkAccessManager *threadManager(bool upload)
{
    QThreadStorage<DirectionManagers *> &managers = threadManagers();
    if (!managers.hasLocalData() || !managers.localData())
        managers.setLocalData(new DirectionManagers);
    return upload ? &managers.localData()->upload : &managers.localData()->download;
}

// The file part of an upload. A part that stops short of the size the form
// declared for it (its file closed or cut under the transfer) fails the
// request: read short, the form would still end with its closing boundary
// and a server would keep the cut file as a whole one.
class UploadSource : public QIODevice
{
public:
    UploadSource(QFile *file, QObject *parent)
        : QIODevice(parent)
        , m_file(file)
        , m_size(file->size())
    {
        file->setParent(this);
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    bool isSequential() const override { return false; }
    qint64 size() const override { return m_size; }
    bool seek(qint64 pos) override
    {
        return QIODevice::seek(pos) && m_file->isOpen() && m_file->seek(pos);
    }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        if (!m_file->isOpen()) {
            setErrorString(QStringLiteral("upload source closed before its end"));
            return -1;
        }
        const qint64 left = m_size - m_file->pos();
        if (left <= 0)
            return 0;
        const qint64 got = m_file->read(data, qMin(maxSize, left));
        if (got <= 0) {
            setErrorString(QStringLiteral("upload source ended before its declared size"));
            return -1;
        }
        return got;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QFile *m_file;
    const qint64 m_size;
};

int directionOf(bool upload)
{
    return upload ? 1 : 0;
}

void stopTimer(const QPointer<QTimer> &timer)
{
    if (timer)
        timer->stop();
}

bool isSuccessStatus(const QVariant &status)
{
    bool ok = false;
    const int code = status.toInt(&ok);
    return status.isValid() && ok && code >= 200 && code < 300;
}

QString tooLargeText(qint64 bytes, qint64 limit)
{
    return QStringLiteral("failed, detail:answer of %1 bytes or more is above the limit of %2 bytes").arg(bytes).arg(limit);
}

// Why the answer's limit stopped it: it came compressed, declared a larger
// size, or brought more bytes than the limit.
QString limitFailureText(const QNetworkReply *reply, const ReplySizeLimit &limit)
{
    if (ReplySizeLimit::isEncoded(reply)) {
        return QStringLiteral("failed, detail:answer came compressed (%1), asked for as stored")
            .arg(QString::fromLatin1(reply->rawHeader("Content-Encoding").left(32)));
    }
    bool known = false;
    const qint64 declared = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    return tooLargeText(known && declared > limit.maxBytes() ? declared : limit.held(), limit.maxBytes());
}

qint64 receivedOf(const QPointer<ReplySizeLimit> &limit)
{
    return limit ? limit->taken() : 0;
}

// Kinds whose files the server also keeps in a small version.
bool hasSmallVersion(int type)
{
    return type == 12 || type == 22;
}

QHttpPart formField(const QByteArray &name, const QByteArray &body)
{
    QHttpPart part;
    part.setRawHeader("Content-Disposition", "form-data; name=" + name);
    part.setBody(body);
    return part;
}

// As browsers do, so a path can neither end the header nor add lines to it.
QByteArray escapeHeaderValue(const QByteArray &value)
{
    QByteArray out;
    out.reserve(value.size());
    for (char c : value) {
        switch (c) {
        case '\r': out += "%0D"; break;
        case '\n': out += "%0A"; break;
        case '"': out += "%22"; break;
        default: out += c; break;
        }
    }
    return out;
}

QByteArray contentTypeFor(const QString &suffix)
{
    if (suffix == QLatin1String("jpg"))
        return "image/jpeg";
    if (suffix == QLatin1String("png"))
        return "image/png";
    if (suffix == QLatin1String("wav"))
        return "audio/wav";
    return {};
}

QHttpMultiPart *downloadBody(const FileDownloadFromServerRequest &request)
{
    auto *body = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    body->append(formField("filepath", QByteArray::fromStdString(request.remotePath)));
    body->append(formField("type", QByteArray::number(request.type)));
    if (hasSmallVersion(request.type) && request.isSmall)
        body->append(formField("is_small", "1"));
    return body;
}

QString withoutQuery(const QString &url)
{
    return QUrl(url).toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo);
}

} // namespace

const char *const IMHttpRequest::kServerStorePrefix = "/data/im_server/filesave/";

IMHttpRequest *IMHttpRequest::instance()
{
    static IMHttpRequest request;
    return &request;
}

IMHttpRequest::IMHttpRequest(QObject *parent)
    : QObject(parent)
{
}

IMHttpRequest::~IMHttpRequest()
{
    unInit();
}

void IMHttpRequest::setAddress(const QString &upAddress, const QString &downloadAddress)
{
    if (!upAddress.isEmpty() && !downloadAddress.isEmpty()) {
        m_upAddress = upAddress;
        m_downloadAddress = downloadAddress;
    }
    qDebug() << "m_upAddress:" << withoutQuery(m_upAddress);
    qDebug() << "m_downloadAddress:" << withoutQuery(m_downloadAddress);
}

unsigned int IMHttpRequest::sendUpDatasToServerRequest(const FileUpLoadServerRequest &request, UpCallback callback)
{
    const unsigned int id = IMMsgManager::instance()->getIMReqId(IMMsgManager::kFileUploadTag);
    m_upCallbacks.insert(id, std::move(callback));
    sendUpDatasToServerPrivate(id, request);
    return id;
}

unsigned int IMHttpRequest::sendDownloadFromServerRequest(const FileDownloadFromServerRequest &request,
                                                          DownCallback callback)
{
    const unsigned int id = IMMsgManager::instance()->getIMReqId(IMMsgManager::kFileDownloadTag);
    m_downCallbacks.insert(id, std::move(callback));
    sendDownloadFromServerPrivate(id, request);
    return id;
}

void IMHttpRequest::sendUpDatasToServerPrivate(unsigned int id, const FileUpLoadServerRequest &request)
{
    const QString localFile = QString::fromUtf8(request.localFile.data(), int(request.localFile.size()));
    auto *file = new QFile(localFile);
    if (!file->open(QIODevice::ReadOnly)) {
        FileUpLoadServerResponese response;
        response.code = -1;
        response.message = QStringLiteral("file name error, details:%1").arg(file->errorString()).toStdString();
        delete file;
        upDatasToServerCallback(id, response);
        return;
    }

    auto *body = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    body->append(formField("type", QByteArray::number(request.type)));
    body->append(formField("uid", QByteArray::number(request.uid)));
    body->append(formField("touid", QByteArray::fromStdString(request.touid)));
    body->append(formField("filename", QFileInfo(localFile).fileName().toUtf8()));

    QHttpPart filePart;
    // The base name only: the folders above it (the account's name among
    // them) are nobody's business at the file server.
    filePart.setRawHeader("Content-Disposition", "form-data; name=\"file\"; filename=\""
                                                     + escapeHeaderValue(QFileInfo(localFile).fileName().toUtf8())
                                                     + "\"");
    const QByteArray contentType = contentTypeFor(QFileInfo(localFile).suffix());
    if (!contentType.isEmpty())
        filePart.setRawHeader("Content-Type", contentType);
    auto *source = new UploadSource(file, body);
    filePart.setBodyDevice(source);
    body->append(filePart);

    Transfer transfer;
    transfer.upload = true;
    transfer.file = file;
    transfer.uploadBytes = file->size();
    enqueueTransfer(id, transfer, m_upAddress, body);
}

void IMHttpRequest::sendDownloadFromServerPrivate(unsigned int id, const FileDownloadFromServerRequest &request)
{
    if (localNameFor(request.remotePath).isEmpty()) {
        FileDownloadFromServerResponese response;
        response.code = -1;
        response.message = "file name error, details:the server's file name cannot be saved";
        downloadFromServerCallback(id, response);
        return;
    }
    Transfer transfer;
    transfer.upload = false;
    transfer.download = request;
    enqueueTransfer(id, transfer, m_downloadAddress, downloadBody(request));
}

void IMHttpRequest::enqueueTransfer(unsigned int id, Transfer transfer, const QString &url, QHttpMultiPart *body)
{
    transfer.url = url;
    transfer.body = body;
    if (!transfer.upload) {
        const std::string &saveDir = transfer.download.saveDir;
        const QString dir = saveDir.empty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/image/")
                                            : QString::fromUtf8(saveDir.data(), int(saveDir.size()));
        transfer.targetPath = dir + QLatin1Char('/') + localNameFor(transfer.download.remotePath);
    }
    m_waiting[directionOf(transfer.upload)].append(id);
    m_transfers.insert(id, transfer);
    startWaiting();
}

void IMHttpRequest::startWaiting()
{
    // Not while the application is being torn down: its managers are going.
    for (int direction : {1, 0}) {
        while (m_running[direction] < kMaxRunningTransfers && !m_waiting[direction].isEmpty()
               && !QCoreApplication::closingDown())
            startTransfer(m_waiting[direction].takeFirst());
    }
}

void IMHttpRequest::startTransfer(unsigned int id)
{
    auto it = m_transfers.find(id);
    if (it == m_transfers.end())
        return;
    Transfer &transfer = *it;
    QNetworkRequest request{QUrl(transfer.url)};
    // A 3xx is an answer like any other that is not 2xx: a failure.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    ReplySizeLimit::prepare(request);
    QNetworkReply *reply = threadManager(transfer.upload)->post(request, transfer.body);
    transfer.body->setParent(reply);
    transfer.body = nullptr;
    // Before our own handlers, so that it refuses an answer before they see
    // it. Back-pressure: the connection is read only as fast as we take bytes
    // away through it.
    transfer.limit = ReplySizeLimit::watch(reply, transfer.upload ? kMaxUploadAnswerBytes : m_maxDownloadBytes);
    transfer.reply = reply;
    transfer.started = true;
    ++m_running[directionOf(transfer.upload)];
    transfer.sent = 0;
    transfer.got = 0;
    transfer.movedAtCheck = 0;

    auto *stall = new QTimer(reply);
    stall->setSingleShot(true);
    transfer.stall = stall;
    connect(stall, &QTimer::timeout, this, [this, id] { stopTransfer(id, QNetworkReply::TimeoutError); });
    auto alive = [stall](qint64, qint64) { stall->start(); };
    connect(reply, &QNetworkReply::uploadProgress, stall, alive);
    connect(reply, &QNetworkReply::downloadProgress, stall, alive);
    connect(reply, &QNetworkReply::uploadProgress, this, [this, id](qint64 sent, qint64) {
        const auto found = m_transfers.find(id);
        if (found != m_transfers.end())
            found->sent = sent;
    });
    connect(reply, &QNetworkReply::downloadProgress, this, [this, id](qint64 got, qint64) {
        const auto found = m_transfers.find(id);
        if (found != m_transfers.end())
            found->got = got;
    });
    auto *progress = new QTimer(reply);
    transfer.progress = progress;
    connect(progress, &QTimer::timeout, this, [this, id] { checkProgress(id); });
    progress->start(m_progressWindowMs);
    // A download's deadline is sized for the largest answer until the answer
    // says its size.
    auto *deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    transfer.deadline = deadline;
    transfer.deadlineSized = transfer.upload;
    connect(deadline, &QTimer::timeout, this, [this, id] { stopTransfer(id, QNetworkReply::TimeoutError); });
    deadline->start(transfer.upload ? uploadDeadlineMsFor(transfer.uploadBytes) : deadlineMsFor(m_maxDownloadBytes));
    transfer.clock.start();
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, id] { readAnswer(id); });
    connect(reply, &QNetworkReply::readyRead, this, [this, id] { readAnswer(id); });
    connect(reply, &QNetworkReply::finished, this, [this, id] { finishTransfer(id, false, {}); });
    // The thread's manager takes its replies with it (at the end of the
    // thread, or of the application for the main thread).
    connect(reply, &QObject::destroyed, this, [this, id] { finishTransfer(id, true, QNetworkReply::OperationCanceledError); });
    stall->start(m_stallTimeoutMs);
}

void IMHttpRequest::checkProgress(unsigned int id)
{
    const auto it = m_transfers.find(id);
    if (it == m_transfers.end())
        return;
    const qint64 moved = it->sent + it->got;
    if (moved - it->movedAtCheck < m_minProgressBytes) {
        stopTransfer(id, QNetworkReply::TimeoutError);
        return;
    }
    it->movedAtCheck = moved;
}

int IMHttpRequest::deadlineMsToMove(qint64 bytes) const
{
    const qint64 ms = m_deadlineBaseMs + bytes * 1000 / m_deadlineFloorBytesPerSecond;
    return int(qMin<qint64>(ms, std::numeric_limits<int>::max()));
}

int IMHttpRequest::deadlineMsFor(qint64 bytes) const
{
    return deadlineMsToMove(qBound<qint64>(0, bytes, m_maxDownloadBytes));
}

int IMHttpRequest::uploadDeadlineMsFor(qint64 bytes) const
{
    return deadlineMsToMove(qMax<qint64>(0, bytes) + kMaxUploadAnswerBytes);
}

void IMHttpRequest::readAnswer(unsigned int id)
{
    auto it = m_transfers.find(id);
    if (it == m_transfers.end() || !it->reply)
        return;
    QNetworkReply *reply = it->reply;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() || !it->limit || it->limit->isExceeded())
        return; // no header yet, or the limit has stopped it
    const bool success = isSuccessStatus(status);
    const QVariant declared = reply->header(QNetworkRequest::ContentLengthHeader);
    if (!it->deadlineSized && it->deadline) {
        it->deadlineSized = true;
        if (declared.isValid() && declared.toLongLong() >= 0) {
            const qint64 left = deadlineMsFor(declared.toLongLong()) - it->clock.elapsed();
            it->deadline->start(int(qMax<qint64>(0, left)));
        }
    }
    // Counted against the limit as it is taken. Past the limit the reply is
    // stopped within the call, and its end has already ended the transfer.
    const QByteArray chunk = it->limit->take();
    it = m_transfers.find(id);
    if (it == m_transfers.end() || chunk.isEmpty() || !success)
        return; // an error page is counted and dropped
    if (it->upload) {
        it->answer += chunk;
        return;
    }
    if (!it->target) {
        auto target = std::make_shared<QSaveFile>(it->targetPath);
        if (!target->open(QIODevice::WriteOnly)) {
            stopTransfer(id, QNetworkReply::UnknownContentError,
                         QStringLiteral("failed, detail:%1").arg(target->errorString()));
            return;
        }
        it->target = std::move(target);
    }
    if (it->target->write(chunk) != chunk.size()) {
        stopTransfer(id, QNetworkReply::UnknownContentError,
                     QStringLiteral("failed, detail:%1").arg(it->target->errorString()));
    }
}

bool IMHttpRequest::sendAgain(unsigned int id)
{
    auto it = m_transfers.find(id);
    if (it == m_transfers.end())
        return false;
    Transfer &transfer = *it;
    QNetworkReply *reply = transfer.reply;
    // Qt may hand a request to a connection that the server has just closed
    // (seen after a neighbouring connection was reset): it then fails before
    // any answer, and the server never saw it. A request still in Qt's queue
    // when another request's connection fails is failed with it, unsent; on
    // a busy machine, with faults among a burst's transfers, that comes to
    // the same good download more than once. Nothing tells such a failure
    // from a server that closed on this very request, and a download only
    // asks for a file: it is sent again, first in line, up to
    // kMaxUnansweredResends times.
    if (transfer.upload || transfer.attempts >= kMaxUnansweredResends || !reply
        || reply->error() != QNetworkReply::RemoteHostClosedError
        || reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid() || receivedOf(transfer.limit) > 0)
        return false;
    // The timers go with the reply, but only later: they must not stop the
    // new send in the meantime.
    stopTimer(transfer.stall);
    stopTimer(transfer.progress);
    stopTimer(transfer.deadline);
    disconnect(reply, nullptr, this, nullptr);
    reply->deleteLater();
    transfer.reply = nullptr;
    transfer.stall = nullptr;
    transfer.progress = nullptr;
    transfer.deadline = nullptr;
    transfer.started = false;
    transfer.limit = nullptr;
    ++transfer.attempts;
    transfer.body = downloadBody(transfer.download);
    --m_running[directionOf(false)];
    m_waiting[directionOf(false)].prepend(id);
    startWaiting();
    return true;
}

void IMHttpRequest::stopTransfer(unsigned int id, QNetworkReply::NetworkError why, const QString &message)
{
    auto it = m_transfers.find(id);
    if (it == m_transfers.end())
        return;
    // Ended here, synchronously, whatever the reply would signal on abort.
    if (QNetworkReply *reply = it->reply) {
        disconnect(reply, nullptr, this, nullptr);
        reply->abort();
    }
    finishTransfer(id, true, why, message);
}

void IMHttpRequest::cancleReq(unsigned int id)
{
    stopTransfer(id, QNetworkReply::OperationCanceledError);
}

void IMHttpRequest::unInit()
{
    // The waiting ones first, so that none of them starts in between.
    const QList<unsigned int> waiting = m_waiting[0] + m_waiting[1];
    for (unsigned int id : waiting)
        cancleReq(id);
    const QList<unsigned int> ids = m_transfers.keys();
    for (unsigned int id : ids)
        cancleReq(id);
}

QString IMHttpRequest::localNameFor(const std::string &remotePath)
{
    // A file name ends at its first NUL byte once it reaches the system: the
    // file would be saved under another name than the one checked here.
    if (remotePath.find('\0') != std::string::npos)
        return QString();
    QString name = QString::fromUtf8(remotePath.data(), int(remotePath.size()));
    name.remove(QString::fromLatin1(kServerStorePrefix));
    name.remove(QStringLiteral(".."));
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return name;
}

void IMHttpRequest::finishTransfer(unsigned int id, bool isForced, QNetworkReply::NetworkError forced,
                                   const QString &message)
{
    if (!isForced)
        readAnswer(id); // what arrived with the end; may itself end the transfer
    auto it = m_transfers.find(id);
    if (it == m_transfers.end())
        return;
    if (!isForced && sendAgain(id))
        return;
    const Transfer transfer = m_transfers.take(id);
    const int direction = directionOf(transfer.upload);
    if (transfer.started)
        --m_running[direction];
    else
        m_waiting[direction].removeOne(id);
    delete transfer.body; // never sent; takes the upload's file with it
    stopTimer(transfer.stall);
    stopTimer(transfer.progress);
    stopTimer(transfer.deadline);
    if (transfer.file)
        transfer.file->close();
    QNetworkReply *reply = transfer.reply;
    if (!reply)
        isForced = true;
    startWaiting();

    // Why it failed; empty while it has not.
    QString failure;
    if (isForced) {
        failure = message.isEmpty() ? QStringLiteral("net error,code: %1").arg(int(forced)) : message;
    } else if (transfer.limit && transfer.limit->isExceeded()) {
        failure = limitFailureText(reply, *transfer.limit);
    } else if (reply->error() != QNetworkReply::NoError) {
        failure = QStringLiteral("net error,code: %1").arg(int(reply->error()));
    } else {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const QVariant declared = reply->header(QNetworkRequest::ContentLengthHeader);
        if (!isSuccessStatus(status))
            failure = QStringLiteral("net error,http status: %1").arg(status.toInt());
        else if (declared.isValid() && reply->rawHeader("Content-Encoding").isEmpty()
                 && declared.toLongLong() != receivedOf(transfer.limit))
            failure = QStringLiteral("net error,incomplete answer: %1 of %2 bytes")
                          .arg(receivedOf(transfer.limit))
                          .arg(declared.toLongLong());
    }
    if (reply) {
        disconnect(reply, nullptr, this, nullptr);
        reply->deleteLater();
    }
    releaseManagerWhenIdle();

    if (transfer.upload) {
        FileUpLoadServerResponese response;
        response.code = -1;
        if (!failure.isEmpty()) {
            response.message = failure.toStdString();
        } else {
            const QByteArray &answer = transfer.answer;
            QJsonParseError parseError;
            const QJsonDocument doc = QJsonDocument::fromJson(answer, &parseError);
            if (parseError.error != QJsonParseError::NoError) {
                response.message = "format json error, current json string:" + answer.toStdString();
            } else {
                const QJsonObject root = doc.object();
                const int status = root.value(QStringLiteral("status")).toObject().value(QStringLiteral("status_code")).toInt(0);
                const QJsonValue info = root.value(QStringLiteral("info"));
                if (status != 200) {
                    response.message = QStringLiteral("net error,net status: %1").arg(status).toStdString();
                } else if (!info.isString() || info.toString().isEmpty()) {
                    // Nobody could fetch a file sent without its stored path.
                    response.message = "no file path, current json string:" + answer.toStdString();
                } else {
                    response.code = 0;
                    response.message = "success";
                    response.remotePath = info.toString().toStdString();
                }
            }
        }
        upDatasToServerCallback(id, response);
        return;
    }

    FileDownloadFromServerResponese response;
    response.code = -1;
    if (!failure.isEmpty()) {
        if (transfer.target)
            transfer.target->cancelWriting();
        response.message = failure.toStdString();
    } else {
        // An empty answer opens its file only now.
        std::shared_ptr<QSaveFile> target = transfer.target;
        if (!target) {
            target = std::make_shared<QSaveFile>(transfer.targetPath);
            target->open(QIODevice::WriteOnly);
        }
        QString reason;
        if (PrivateFiles::commitWhole(*target, &reason)) {
            response.code = 0;
            response.message = "success";
            response.localFile = transfer.targetPath.toStdString();
        } else {
            response.message = QStringLiteral("failed, detail:%1").arg(reason).toStdString();
        }
    }
    downloadFromServerCallback(id, response);
}

void IMHttpRequest::releaseManagerWhenIdle()
{
    if (!m_transfers.isEmpty() || QCoreApplication::closingDown() || !QCoreApplication::instance())
        return;
    // Later, not inside a signal of one of the manager's own replies. An idle
    // manager's connections and TLS sessions are let go with it rather than
    // kept until the thread ends.
    QTimer::singleShot(0, this, [this] {
        QThreadStorage<DirectionManagers *> &managers = threadManagers();
        if (m_transfers.isEmpty() && managers.hasLocalData())
            managers.setLocalData(nullptr);
    });
}

void IMHttpRequest::upDatasToServerCallback(unsigned int id, const FileUpLoadServerResponese &response)
{
    const UpCallback callback = m_upCallbacks.take(id);
    if (callback)
        callback(id, response);
}

void IMHttpRequest::downloadFromServerCallback(unsigned int id, const FileDownloadFromServerResponese &response)
{
    const DownCallback callback = m_downCallbacks.take(id);
    if (callback)
        callback(id, response);
}
