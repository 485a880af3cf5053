#pragma once

// Fetches what chat screens show but do not hold locally: pictures given by
// URL (saved in the resource folder and remembered by URL) and message
// attachments from the chat file server (thumbnail or full-size folder).
//
// GUI thread: every public method, the slot and all callbacks. Worker threads
// of the shared pool run the URL fetches; they touch only the URL cache
// (under its mutex) and emit signalFinishedReqFile.

#include "vornim_global.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QVector>

#include <functional>
#include <limits>
#include <memory>

struct FileDownloadFromServerResponese;

namespace Imx {

struct FileReqItem
{
    qint64 svrmsgid = std::numeric_limits<qint64>::max();
    QString remotePath;
    QString localPath;
    int reqType = -1;
    int index = -1;
    bool isSmall = true;
};

} // namespace Imx

class VORNIM_EXPORT ResourceHelper : public QObject
{
    Q_OBJECT

public:
    using UrlCallback = std::function<void(unsigned int)>;
    using FileCallback = std::function<void(unsigned int, const QVector<Imx::FileReqItem> &)>;

    static constexpr unsigned int kNoRequest = 0xFFFFFFFFu;
    static constexpr int kGetTimeoutMs = 3000;
    // The most one fetched head icon may hold: downLoadFile fetches only the
    // small pictures beside names (chat pictures come from the file server
    // through downloadFileFromResSrv). Each fetch is held whole in memory
    // before it is written.
    static constexpr qint64 kMaxHeadIconBytes = 2LL * 1024 * 1024;
    // The most the resource folder keeps, in bytes (each file counted as
    // its disk blocks, at least one of 4096 bytes) and in files: after each
    // save the oldest files go until the rest fit both (ResourceFolder).
    // Thousands of ordinary icons fit; a server that names ever new
    // addresses fills neither the disk's blocks nor its inodes, and the
    // folder's one listing in a run, at its first save, stays short.
    static constexpr qint64 kMaxResourceFolderBytes = 32LL * 1024 * 1024;
    static constexpr int kMaxResourceFolderFiles = 4096;
    // How long destruction waits for fetches still running on the pool: a
    // GET gives up after kGetTimeoutMs, and a second more covers writing its
    // file on a slow disk. One that is later still no longer reports, so the
    // program's exit never hangs on a server.
    static constexpr int kCloseWaitMs = kGetTimeoutMs + 1000;

    explicit ResourceHelper(QObject *parent = nullptr);
    // Waits up to kCloseWaitMs for the fetches that are running on the pool;
    // queued ones are dropped, later reports are not delivered.
    ~ResourceHelper() override;

    void init();
    unsigned int downLoadFile(const QVector<QString> &urls, UrlCallback callback);
    unsigned int downloadFileFromResSrv(const QVector<Imx::FileReqItem> &items, FileCallback callback);
    QString getFileByUrl(const QString &url);
    void canlce(unsigned int reqId);

    QString resourceDir() const { return m_resourceDir; }
    QString thumbnailDir() const { return m_thumbnailDir; }
    QString originalDir() const { return m_originalDir; }

    // The local file name a URL is saved under; empty when the URL names no
    // plain file. Any thread.
    static QString localNameForUrl(const QString &url);

    // Test seam: the id counter's current value (the next id is one above).
    void setReqIdCounterForTest(unsigned int value) { m_reqId = value; }
    void setCloseWaitForTest(int ms) { m_closeWaitMs = ms; }

signals:
    void signalFinishedReqFile(int code, qint64 fetchId, const QString &localPath);

public slots:
    void slotsSignalFinishedRespone(int code, qint64 fetchId, const QString &localPath);

private:
    struct UrlRequest
    {
        UrlCallback callback;
        int total = 0;
        int done = 0;
        bool cancelled = false;
    };
    struct FileRequest
    {
        QVector<Imx::FileReqItem> items;
        QMap<unsigned int, int> indexOf;
        FileCallback callback;
        int done = 0;
    };
    struct Shared;

    unsigned int getIMReqId();
    void reqFile(const QString &url, unsigned int fetchId);
    void onDownloadResponse(unsigned int transferId, const FileDownloadFromServerResponese &response);

    unsigned int m_reqId = 100;
    int m_closeWaitMs = kCloseWaitMs;
    QMap<unsigned int, unsigned int> m_fetchToReq;
    QMap<unsigned int, UrlRequest> m_urlRequests;
    std::shared_ptr<Shared> m_shared;
    QString m_resourceDir;
    QString m_thumbnailDir;
    QString m_originalDir;
    QMap<unsigned int, FileRequest> m_fileRequests;
    QMap<unsigned int, unsigned int> m_transferToReq;
};
