#include "downloadfilehelper.h"

#include "batchHttpFilesRequest/batchhttpfilesrequest.h"
#include "httpclient/boundedaccessmanager.h"
#include "httpclient/replylimit.h"
#include "httpclient/replytruncation.h"

#include <QDebug>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QUrl>

#include <memory>

namespace {

constexpr int kProgressKind = 0;
constexpr double kPercent = 100.0;

} // namespace

DownLoadFileHelper::DownLoadFileHelper(QObject *parent)
    : QThread(parent)
    , m_id(BatchHttpFilesRequest::kInvalidId)
{
}

DownLoadFileHelper::~DownLoadFileHelper() = default;

void DownLoadFileHelper::setTask(const QString &url, const QString &filePath, int id, BatchAttachInfo info,
                                 qint64 maxBytes)
{
    m_maxBytes = maxBytes;
    m_url = url;
    m_filePath = filePath;
    m_id = id;
    m_info = std::move(info);
}

int DownLoadFileHelper::getId() const
{
    return m_id;
}

void DownLoadFileHelper::cancelTask()
{
    int expected = 0;
    if (m_canceled.compare_exchange_strong(expected, 1))
        emit signalCancle();
}

bool DownLoadFileHelper::isCanceled() const
{
    return m_canceled.load() != 0;
}

void DownLoadFileHelper::reportProgress(double value)
{
    m_progressBase.store(value);
    emit signalProgress(m_id, value, kProgressKind);
}

void DownLoadFileHelper::slotCancle()
{
    if (m_reply)
        m_reply->close();
}

void DownLoadFileHelper::run()
{
    const BatchProgressReporter reporter = [this](double value) { reportProgress(value); };
    if (m_info.beforeTask)
        m_info.beforeTask(m_id, 0, reporter);

    auto manager = std::make_unique<BoundedAccessManager>();
    QNetworkRequest request(QUrl(m_url, QUrl::TolerantMode));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QSslConfiguration ssl = request.sslConfiguration();
    ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
    request.setSslConfiguration(ssl);
    ReplySizeLimit::prepare(request);

    m_reply = manager->get(request);
    // Before the handlers below: nothing past the limit reaches the file.
    m_limit = ReplySizeLimit::watch(m_reply, m_maxBytes);
    // The reply lives on this thread, so these run here.
    connect(m_reply, &QNetworkReply::downloadProgress, m_reply,
            [this](qint64 received, qint64 total) { onDownloadProgress(received, total); }, Qt::DirectConnection);
    connect(m_reply, &QIODevice::readyRead, m_reply, [this] { onReadyRead(); }, Qt::DirectConnection);
    connect(m_reply, &QNetworkReply::finished, m_reply, [this] { onFinished(); }, Qt::DirectConnection);
    connect(this, &DownLoadFileHelper::signalCancle, m_reply, [this] { slotCancle(); }, Qt::QueuedConnection);
    // A cancel that came before the connection above would otherwise be lost.
    if (isCanceled())
        QMetaObject::invokeMethod(m_reply, [this] { slotCancle(); }, Qt::QueuedConnection);

    exec();

    // Ended from outside before the reply finished: the file is incomplete.
    discardFile();
    m_reply->disconnect();
    delete m_reply;
    m_reply = nullptr;
    m_limit = nullptr;
    manager.reset();
}

void DownLoadFileHelper::onDownloadProgress(qint64 received, qint64 total)
{
    if (total <= 0)
        return;
    const double percent = static_cast<double>(static_cast<qint64>(received * kPercent / total));
    emit signalProgress(m_id, percent + m_progressBase.load(), kProgressKind);
}

void DownLoadFileHelper::onReadyRead()
{
    // Stopped at its limit (and perhaps finished) inside this very signal.
    if (!m_reply->isOpen())
        return;
    if (m_fileFailed) {
        m_limit->take();
        m_received = m_limit->taken();
        return;
    }
    if (!m_file && !openTarget())
        return;
    const QByteArray data = m_limit->take();
    m_received = m_limit->taken();
    if (m_limit->isExceeded())
        return; // nothing past the limit reaches the file
    if (!data.isEmpty() && m_file->write(data) != data.size())
        m_fileFailed = true;
}

void DownLoadFileHelper::onFinished()
{
    int code = m_reply->error();
    if (ReplySizeLimit::exceeded(m_reply))
        code = ReplySizeLimit::kTooLargeError;
    else if (code == QNetworkReply::OperationCanceledError)
        code = QNetworkReply::NoError;
    // The network layer can report a body cut short by the server as complete.
    if (code == QNetworkReply::NoError && replyBodyTruncated(m_reply, m_received + m_reply->bytesAvailable()))
        code = QNetworkReply::RemoteHostClosedError;
    // Data that never reached the disk is a failure, not an empty success.
    const bool unsaved = !m_file && m_reply->bytesAvailable() > 0;
    // An empty body is still the server's answer: the target becomes an
    // empty file, so an older file there is never taken for this download.
    if (code == QNetworkReply::NoError && !unsaved && !m_file && !isCanceled() && !openTarget())
        m_fileFailed = true;
    if (m_file && !m_file->flush())
        m_fileFailed = true;
    if (code == QNetworkReply::NoError && (m_fileFailed || unsaved))
        code = BatchHttpFilesRequest::kFileWriteError;

    if (m_file) {
        m_file->close();
        delete m_file;
        m_file = nullptr;
        if (code != QNetworkReply::NoError || isCanceled())
            QFile::remove(m_filePath);
    }

    if (!isCanceled() && m_info.afterTask) {
        const BatchProgressReporter reporter = [this](double value) { reportProgress(value); };
        code = m_info.afterTask(m_id, code, reporter);
        if (code != 0)
            qDebug() << "afterTask return error" << code;
    }
    emit signalFinish(m_id, code);
}

bool DownLoadFileHelper::openTarget()
{
    // Removed, not opened: a link left at the path is not followed.
    QFile::remove(m_filePath);
    auto file = std::make_unique<QFile>(m_filePath);
    if (!file->open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    m_file = file.release();
    return true;
}

void DownLoadFileHelper::discardFile()
{
    if (!m_file)
        return;
    m_file->close();
    delete m_file;
    m_file = nullptr;
    QFile::remove(m_filePath);
}
