#include "imhttprequest.h"

#include "immsgmanager/immsgmanager.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

namespace {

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
    filePart.setRawHeader("Content-Disposition", "form-data; name=\"file\"; filename=\""
                                                     + escapeHeaderValue(QByteArray::fromStdString(request.localFile))
                                                     + "\"");
    const QByteArray contentType = contentTypeFor(QFileInfo(localFile).suffix());
    if (!contentType.isEmpty())
        filePart.setRawHeader("Content-Type", contentType);
    filePart.setBodyDevice(file);
    file->setParent(body);
    body->append(filePart);

    Transfer transfer;
    transfer.upload = true;
    transfer.file = file;
    startTransfer(id, transfer, m_upAddress, body);
}

void IMHttpRequest::sendDownloadFromServerPrivate(unsigned int id, const FileDownloadFromServerRequest &request)
{
    auto *body = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    body->append(formField("filepath", QByteArray::fromStdString(request.remotePath)));
    body->append(formField("type", QByteArray::number(request.type)));
    if (hasSmallVersion(request.type) && request.isSmall)
        body->append(formField("is_small", "1"));

    Transfer transfer;
    transfer.upload = false;
    transfer.download = request;
    startTransfer(id, transfer, m_downloadAddress, body);
}

void IMHttpRequest::startTransfer(unsigned int id, Transfer transfer, const QString &url, QHttpMultiPart *body)
{
    transfer.manager = new QNetworkAccessManager(this);
    QNetworkRequest request{QUrl(url)};
    transfer.reply = transfer.manager->post(request, body);
    body->setParent(transfer.reply);

    transfer.stall = new QTimer(transfer.manager);
    transfer.stall->setSingleShot(true);
    connect(transfer.stall, &QTimer::timeout, this, [this, id] { stopTransfer(id, QNetworkReply::TimeoutError); });
    auto alive = [timer = transfer.stall](qint64, qint64) { timer->start(); };
    connect(transfer.reply, &QNetworkReply::uploadProgress, transfer.stall, alive);
    connect(transfer.reply, &QNetworkReply::downloadProgress, transfer.stall, alive);
    connect(transfer.reply, &QNetworkReply::finished, this, [this, id] { finishTransfer(id, false, {}); });
    transfer.stall->start(m_stallTimeoutMs);
    m_transfers.insert(id, transfer);
}

void IMHttpRequest::stopTransfer(unsigned int id, QNetworkReply::NetworkError why)
{
    auto it = m_transfers.find(id);
    if (it == m_transfers.end())
        return;
    // Ended here, synchronously, whatever the reply would signal on abort.
    QNetworkReply *reply = it->reply;
    disconnect(reply, nullptr, this, nullptr);
    reply->abort();
    finishTransfer(id, true, why);
}

void IMHttpRequest::cancleReq(unsigned int id)
{
    stopTransfer(id, QNetworkReply::OperationCanceledError);
}

void IMHttpRequest::unInit()
{
    const QList<unsigned int> ids = m_transfers.keys();
    for (unsigned int id : ids)
        cancleReq(id);
}

QString IMHttpRequest::localNameFor(const std::string &remotePath)
{
    QString name = QString::fromUtf8(remotePath.data(), int(remotePath.size()));
    name.remove(QString::fromLatin1(kServerStorePrefix));
    name.remove(QStringLiteral(".."));
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return name;
}

void IMHttpRequest::finishTransfer(unsigned int id, bool isForced, QNetworkReply::NetworkError forced)
{
    auto it = m_transfers.find(id);
    if (it == m_transfers.end())
        return;
    const Transfer transfer = m_transfers.take(id);
    transfer.stall->stop();
    const QNetworkReply::NetworkError error = isForced ? forced : transfer.reply->error();
    const QByteArray answer = isForced ? QByteArray() : transfer.reply->readAll();
    if (transfer.file)
        transfer.file->close();
    transfer.manager->deleteLater();

    if (transfer.upload) {
        FileUpLoadServerResponese response;
        response.code = -1;
        if (error != QNetworkReply::NoError) {
            response.message = QStringLiteral("net error,code: %1").arg(int(error)).toStdString();
        } else {
            QJsonParseError parseError;
            const QJsonDocument doc = QJsonDocument::fromJson(answer, &parseError);
            if (parseError.error != QJsonParseError::NoError) {
                response.message = "format json error, current json string:" + answer.toStdString();
            } else {
                const QJsonObject root = doc.object();
                const int status = root.value(QStringLiteral("status")).toObject().value(QStringLiteral("status_code")).toInt(0);
                if (status == 200) {
                    response.code = 0;
                    response.message = "success";
                    response.remotePath = root.value(QStringLiteral("info")).toVariant().toString().toStdString();
                } else {
                    response.message = QStringLiteral("net error,net status: %1").arg(status).toStdString();
                }
            }
        }
        upDatasToServerCallback(id, response);
        return;
    }

    FileDownloadFromServerResponese response;
    response.code = -1;
    if (error != QNetworkReply::NoError) {
        response.message = QStringLiteral("net error,code: %1").arg(int(error)).toStdString();
    } else {
        const std::string &saveDir = transfer.download.saveDir;
        const QString dir = saveDir.empty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/image/")
                                            : QString::fromUtf8(saveDir.data(), int(saveDir.size()));
        const QString path = dir + QLatin1Char('/') + localNameFor(transfer.download.remotePath);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            response.message = QStringLiteral("failed, detail:%1").arg(file.errorString()).toStdString();
        } else if (file.write(answer) != answer.size() || !file.flush()) {
            response.message = QStringLiteral("failed, detail:%1").arg(file.errorString()).toStdString();
            file.close();
            file.remove();
        } else {
            response.code = 0;
            response.message = "success";
            response.localFile = path.toStdString();
        }
    }
    downloadFromServerCallback(id, response);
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
