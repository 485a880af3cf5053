#pragma once

#include "batchHttpFilesRequest/batchattachinfo.h"

#include <QString>
#include <QThread>

#include <atomic>

class QFile;
class QNetworkReply;
class ReplySizeLimit;

// One download on its own thread with its own network manager and event
// loop; the data goes to the target file as it arrives.
//
// The object lives on the thread that created it (the batch's thread):
// setTask, cancelTask and start are called there. run, the reply handlers
// and the hooks run on the download's thread. reportProgress, getId and
// isCanceled may be called from either.
class DownLoadFileHelper : public QThread
{
    Q_OBJECT
public:
    explicit DownLoadFileHelper(QObject *parent = nullptr);
    ~DownLoadFileHelper() override;

    // maxBytes: the most the file may hold; a larger answer fails and leaves no file.
    void setTask(const QString &url, const QString &filePath, int id, BatchAttachInfo info, qint64 maxBytes);
    int getId() const;
    void cancelTask();
    bool isCanceled() const;
    void reportProgress(double value);

signals:
    void signalProgress(int id, double value, int kind);
    void signalFinish(int id, int code);
    void signalCancle();

public slots:
    void slotCancle();

protected:
    void run() override;

private:
    void onDownloadProgress(qint64 received, qint64 total);
    void onReadyRead();
    void onFinished();
    // Replaces whatever is at the target path with a new empty file.
    bool openTarget();
    void discardFile();

    int m_id;
    QString m_url;
    QString m_filePath;
    BatchAttachInfo m_info;
    std::atomic<int> m_canceled{0};
    std::atomic<double> m_progressBase{0.0};
    QFile *m_file = nullptr;
    QNetworkReply *m_reply = nullptr;
    bool m_fileFailed = false;
    qint64 m_received = 0;
    qint64 m_maxBytes = 0;
    ReplySizeLimit *m_limit = nullptr; // a child of m_reply
};
