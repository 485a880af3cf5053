#pragma once

#include "vorncore_global.h"
#include "httpclient/boundedaccessmanager.h"

#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>

class CrashHandler;
class QFile;
class QHttpMultiPart;
class QNetworkReply;

// Leaves a dump with the crash log's tail in "dumps" beside the program when
// the client crashes, and sends pending dumps to the dump server at the next
// start (or deletes them when no server is configured).
//
// GUI thread, except callback, which runs inside the crash signal handler.
class VORNCORE_EXPORT DumpProcesser : public QObject
{
    Q_OBJECT

public:
    explicit DumpProcesser(QObject *parent = nullptr);
    ~DumpProcesser() override;

    void process();
    void postStartInfo();

    static void setCrashLogPath(const QString &path);

    // Async-signal-safe: renames the fresh dump after this machine and
    // appends the crash log's tail.
    static bool callback(const char *dumpPath, const char *minidumpId, void *context, void *exinfo,
                         void *assertion, bool succeeded);

    // Test seam: the folder that stands for the application directory.
    static void setApplicationDirForTest(const QString &dir);

private slots:
    void postFinished();
    void postStartFinised();

private:
    void postDumpFile(const QString &dumpDir);
    void clearDumpFiles(const QString &dumpDir);
    QString getHostMacAddress();
    QString dumpFileName() const;
    static QString windowsVersion();
    static void attachFile(const QString &dumpPath, const QString &logPath, qint64 count);

    CrashHandler *m_crashHandler = nullptr;
    QString m_prefix;
    QNetworkReply *m_uploadReply = nullptr;
    BoundedAccessManager m_networkManager{this};
    QString m_dumpServer;
    QList<QFile *> m_uploadFiles;
    QHttpMultiPart *m_uploadForm = nullptr;

    static QString m_crashLogPath;
};
