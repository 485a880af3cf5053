#pragma once

#include "vorndatalayer_global.h"

#include <QHash>
#include <QNetworkReply>
#include <QObject>
#include <QString>

#include <functional>
#include <string>

class QFile;
class QNetworkAccessManager;
class QTimer;

struct FileUpLoadServerRequest
{
    int type = 0;
    qint64 uid = 0;
    std::string touid;
    std::string localFile; // UTF-8
};

struct FileDownloadFromServerRequest
{
    int type = 0;
    bool isSmall = false;
    std::string remotePath;
    std::string saveDir; // UTF-8; empty: "image" beside the program
};

struct FileUpLoadServerResponese
{
    int code = -1;
    std::string message;
    std::string remotePath;
};

struct FileDownloadFromServerResponese
{
    int code = -1;
    std::string message;
    std::string localFile;
};

// Chat files to and from the chat file server: an upload posts a local file
// as a multipart form, a download posts the server path and saves the answer.
// Each transfer ends with exactly one call of its callback: on the server's
// answer, a network error, a stall of kStallTimeoutMs, cancleReq or unInit.
// TLS peers are verified. GUI thread only.
class VORNDATALAYER_EXPORT IMHttpRequest : public QObject
{
    Q_OBJECT

public:
    using UpCallback = std::function<void(unsigned int, const FileUpLoadServerResponese &)>;
    using DownCallback = std::function<void(unsigned int, const FileDownloadFromServerResponese &)>;

    // A transfer that moves no byte for this long ends as a time-out.
    static constexpr int kStallTimeoutMs = 60 * 1000;
    // The server's storage folder, cut out of remote paths to name local files.
    static const char *const kServerStorePrefix;

    static IMHttpRequest *instance();

    // Both texts must be non-empty, else neither address changes.
    void setAddress(const QString &upAddress, const QString &downloadAddress);
    QString upAddress() const { return m_upAddress; }
    QString downloadAddress() const { return m_downloadAddress; }

    // A file that cannot be opened is reported before this returns.
    unsigned int sendUpDatasToServerRequest(const FileUpLoadServerRequest &request, UpCallback callback);
    unsigned int sendDownloadFromServerRequest(const FileDownloadFromServerRequest &request, DownCallback callback);

    // Ends a running transfer at once, inside this call (code -1, and for an
    // upload "net error,code: 5"); anything else is ignored.
    void cancleReq(unsigned int id);
    // Ends every running transfer the same way.
    void unInit();

    // The local file name a remote path is saved under.
    static QString localNameFor(const std::string &remotePath);

    void setStallTimeoutForTest(int ms) { m_stallTimeoutMs = ms; }

private:
    struct Transfer
    {
        bool upload = true;
        QNetworkAccessManager *manager = nullptr;
        QNetworkReply *reply = nullptr;
        QFile *file = nullptr;
        QTimer *stall = nullptr;
        FileDownloadFromServerRequest download;
    };

    explicit IMHttpRequest(QObject *parent = nullptr);
    ~IMHttpRequest() override;

    void sendUpDatasToServerPrivate(unsigned int id, const FileUpLoadServerRequest &request);
    void sendDownloadFromServerPrivate(unsigned int id, const FileDownloadFromServerRequest &request);
    void startTransfer(unsigned int id, Transfer transfer, const QString &url, class QHttpMultiPart *body);
    // Ends the transfer: the reply's own error, or `forced` when we stop it.
    void finishTransfer(unsigned int id, bool isForced, QNetworkReply::NetworkError forced);
    void stopTransfer(unsigned int id, QNetworkReply::NetworkError why);
    void upDatasToServerCallback(unsigned int id, const FileUpLoadServerResponese &response);
    void downloadFromServerCallback(unsigned int id, const FileDownloadFromServerResponese &response);

    QString m_upAddress;
    QString m_downloadAddress;
    QHash<unsigned int, UpCallback> m_upCallbacks;
    QHash<unsigned int, DownCallback> m_downCallbacks;
    QHash<unsigned int, Transfer> m_transfers;
    int m_stallTimeoutMs = kStallTimeoutMs;
};
