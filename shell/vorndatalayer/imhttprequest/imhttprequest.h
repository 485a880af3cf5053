#pragma once

#include "vorndatalayer_global.h"

#include <QElapsedTimer>
#include <QHash>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <string>

class QFile;
class QHttpMultiPart;
class QSaveFile;
class QTimer;
class ReplySizeLimit;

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
// answer, a network error, a stall of kStallTimeoutMs, too little progress
// (kMinProgressBytes in a kProgressWindowMs), its deadline (kDeadlineBaseMs
// and kDeadlineFloorBytesPerSecond), cancleReq or unInit.
// Success needs an HTTP status of 2xx and a complete body; redirects are not
// followed. A download is streamed into a temporary file beside its target
// and renamed into place only when complete, so a failure leaves an earlier
// file of the same name as it was. A download's callback never runs inside
// the send call. At most kMaxRunningTransfers uploads and as many downloads
// run at once, the others wait in order (the time-outs count from a
// transfer's start). Uploads and downloads each share one network access
// manager per thread, let go once none runs: the user's own uploads have
// their slots and connections apart and never wait behind downloads.
// TLS peers are verified. GUI thread only.
class VORNDATALAYER_EXPORT IMHttpRequest : public QObject
{
    Q_OBJECT

public:
    using UpCallback = std::function<void(unsigned int, const FileUpLoadServerResponese &)>;
    using DownCallback = std::function<void(unsigned int, const FileDownloadFromServerResponese &)>;

    // A transfer that moves no byte for this long ends as a time-out.
    static constexpr int kStallTimeoutMs = 60 * 1000;
    // A transfer that moves fewer than kMinProgressBytes (sent and received
    // together) in a kProgressWindowMs, counted in windows from its start,
    // ends as a time-out: a server that drips a byte now and then would hold
    // a slot for good. Even a poor mobile link moves 1 KiB in a second or
    // two, so the rule cuts only the broken and the hostile; 30 s also leave
    // a server time to store an upload before it answers.
    static constexpr int kProgressWindowMs = 30 * 1000;
    static constexpr qint64 kMinProgressBytes = 1024;
    // Chat pictures, voice clips and short videos: a full-size photo from a
    // current phone camera is at most about 15 MB and a minute of voice about
    // 100 KB, so twice the largest photo leaves room without letting a broken
    // or hostile server fill the disk. A larger answer is a failure.
    static constexpr qint64 kMaxDownloadBytes = 32 * 1024 * 1024;
    // A download also ends as a time-out once it has run longer than
    // kDeadlineBaseMs plus its declared size (the Content-Length, else
    // kMaxDownloadBytes) at kDeadlineFloorBytesPerSecond: a server that keeps
    // just inside the progress rule (40 B/s) would hold a slot for days at
    // the size limit. 16 KiB/s is far below any link that carries chat at
    // all; a file at the size limit then gets about 35 minutes.
    // An upload has the same rule, for its file plus the largest answer
    // (kMaxUploadAnswerBytes): an answer that trickles would hold one of
    // the user's six upload slots for half an hour.
    static constexpr int kDeadlineBaseMs = 60 * 1000;
    static constexpr qint64 kDeadlineFloorBytesPerSecond = 16 * 1024;
    // Transfers of each direction on the wire at once; the rest wait in
    // order. Qt would queue more than six to one host itself, but one broken
    // connection then fails every request waiting in its queue.
    static constexpr int kMaxRunningTransfers = 6;
    // Sends again of a download closed before any answer.
    static constexpr int kMaxUnansweredResends = 3;
    // An upload is answered with a short JSON object.
    static constexpr qint64 kMaxUploadAnswerBytes = 64 * 1024;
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

    // The local file name a remote path is saved under; empty when the path
    // holds a NUL byte (such a download is refused).
    static QString localNameFor(const std::string &remotePath);

    void setStallTimeoutForTest(int ms) { m_stallTimeoutMs = ms; }
    void setMaxDownloadBytesForTest(qint64 bytes) { m_maxDownloadBytes = bytes; }
    void setProgressRuleForTest(int windowMs, qint64 minBytes)
    {
        m_progressWindowMs = windowMs;
        m_minProgressBytes = minBytes;
    }
    // A rate of 0 or less keeps the one in force.
    void setDeadlineRuleForTest(int baseMs, qint64 floorBytesPerSecond)
    {
        m_deadlineBaseMs = qMax(0, baseMs);
        if (floorBytesPerSecond > 0)
            m_deadlineFloorBytesPerSecond = floorBytesPerSecond;
    }

private:
    struct Transfer
    {
        bool upload = true;
        bool started = false;
        QString url;
        QHttpMultiPart *body = nullptr; // owned here until the request is sent
        // Owned by the thread's access manager; gone when that manager is.
        QPointer<QNetworkReply> reply;
        QPointer<QFile> file; // upload source, owned by the reply's body
        QPointer<QTimer> stall;
        QPointer<QTimer> progress; // checks each progress window
        QPointer<QTimer> deadline; // ends it at its deadline
        qint64 uploadBytes = 0;    // upload: the file's size
        QElapsedTimer clock;       // since the request was sent
        bool deadlineSized = false; // from the answer's declared size
        qint64 sent = 0;           // as the reply reports them
        qint64 got = 0;
        qint64 movedAtCheck = 0;   // sent + got at the last check
        FileDownloadFromServerRequest download;
        QString targetPath;
        // Download: the temporary file, opened with the first byte of a 2xx body.
        std::shared_ptr<QSaveFile> target;
        QByteArray answer; // upload: the server's JSON
        // Counts what is taken of the answer and stops it past its limit; a
        // child of the reply.
        QPointer<ReplySizeLimit> limit;
        int attempts = 0; // sends after the first
    };

    explicit IMHttpRequest(QObject *parent = nullptr);
    ~IMHttpRequest() override;

    void sendUpDatasToServerPrivate(unsigned int id, const FileUpLoadServerRequest &request);
    void sendDownloadFromServerPrivate(unsigned int id, const FileDownloadFromServerRequest &request);
    void enqueueTransfer(unsigned int id, Transfer transfer, const QString &url, QHttpMultiPart *body);
    void startWaiting();
    void checkProgress(unsigned int id);
    // The base time plus `bytes` at the floor rate.
    int deadlineMsToMove(qint64 bytes) const;
    // How long a download of `bytes` may run in all.
    int deadlineMsFor(qint64 bytes) const;
    // How long an upload of a file of `bytes` may run in all, its answer included.
    int uploadDeadlineMsFor(qint64 bytes) const;
    // Sends a download again that failed before any answer; false when it is not.
    bool sendAgain(unsigned int id);
    void startTransfer(unsigned int id);
    void readAnswer(unsigned int id);
    // Ends the transfer: the reply's own outcome, or `forced` when we stop it,
    // `message` then naming why (empty: the text of the error number).
    void finishTransfer(unsigned int id, bool isForced, QNetworkReply::NetworkError forced,
                        const QString &message = QString());
    void stopTransfer(unsigned int id, QNetworkReply::NetworkError why, const QString &message = QString());
    void releaseManagerWhenIdle();
    void upDatasToServerCallback(unsigned int id, const FileUpLoadServerResponese &response);
    void downloadFromServerCallback(unsigned int id, const FileDownloadFromServerResponese &response);

    QString m_upAddress;
    QString m_downloadAddress;
    QHash<unsigned int, UpCallback> m_upCallbacks;
    QHash<unsigned int, DownCallback> m_downCallbacks;
    QHash<unsigned int, Transfer> m_transfers;
    // Per direction (0 download, 1 upload): waiting in the order they were
    // asked for, and how many run.
    QList<unsigned int> m_waiting[2];
    int m_running[2] = {0, 0};
    int m_stallTimeoutMs = kStallTimeoutMs;
    int m_progressWindowMs = kProgressWindowMs;
    qint64 m_minProgressBytes = kMinProgressBytes;
    qint64 m_maxDownloadBytes = kMaxDownloadBytes;
    int m_deadlineBaseMs = kDeadlineBaseMs;
    qint64 m_deadlineFloorBytesPerSecond = kDeadlineFloorBytesPerSecond;
};
