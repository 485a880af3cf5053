#pragma once

#include "vorncore_global.h"

#include "batchHttpFilesRequest/batchattachinfo.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

class DownLoadFileHelper;

// Downloads files over HTTP GET into local paths, at most m_parallel at a
// time, each on its own thread; the rest wait first in, first out.
// Every method and both signals belong to the thread that created the batch.
class VORNCORE_EXPORT BatchHttpFilesRequest : public QObject
{
    Q_OBJECT
public:
    // asyncGet's answer when the target folder cannot be created.
    static constexpr int kInvalidId = 2147483647;
    // signalFinish's code when the data could not be written to the target file.
    static constexpr int kFileWriteError = -1;

    explicit BatchHttpFilesRequest(QObject *parent = nullptr);
    // Stops what still runs, as stopRun does.
    ~BatchHttpFilesRequest() override;

    // The most one file may hold unless its caller names its own limit: the
    // files go to disk, not to memory, and the attachments and reports
    // fetched this way stay far below it; a server that sends more only
    // fills the user's disk.
    static constexpr qint64 kDefaultMaxFileBytes = 256LL * 1024 * 1024;

    // A file above maxBytes ends with ReplySizeLimit::kTooLargeError and
    // leaves nothing at filePath.
    int asyncGet(const QString &url, const QString &filePath, BatchAttachInfo info,
                 qint64 maxBytes = kDefaultMaxFileBytes);
    bool cancle(int id);
    void setParallel(int n);
    void startRun();
    // Cancels the running downloads, ends their threads and drops the
    // waiting ones; none of them reports an end.
    void stopRun();

signals:
    // kind is always 0.
    void signalProgress(int id, double value, int kind);
    // The end of a download that was not cancelled; code 0 is success, and
    // then the target path holds what the server sent (an empty file for an
    // empty body), never an older file.
    void signalFinish(int id, int code);

private slots:
    void slotFinish(int id, int code);

private:
    void run();
    void endThread(DownLoadFileHelper *helper);
    void release(DownLoadFileHelper *helper);

    int m_parallel = 5;
    bool m_running = false;
    QList<DownLoadFileHelper *> m_waitList;
    QMap<int, DownLoadFileHelper *> m_activeMap;
    qint64 m_idCounter = 0;
};
