#pragma once

#include "vorncore_global.h"

#include <QMap>
#include <QRecursiveMutex>
#include <QString>
#include <QtGlobal>

class QThread;
class CrashLogWriter;

// Running text log of every Qt message of the process, kept so that its tail
// can travel with a crash dump.
//
// Any thread: log (it is the message handler).
// GUI thread: init, clearOldFiles, uninit, setOldHandler.
class VORNCORE_EXPORT CrashLogManager
{
public:
    static CrashLogManager *instance();

    void init(const QString &dir);
    void clearOldFiles();
    void uninit();

    void log(QtMsgType type, const QMessageLogContext &context, const QString &message);

    void setOldHandler(QtMessageHandler handler);
    QtMessageHandler oldHandler() const;

    // Whether debug lines also go to the previous handler (the terminal).
    // On in a debug build; an optimised build keeps them in the crash log
    // only, where warnings and worse still go to both.
    void setForwardDebug(bool forward);
    bool forwardDebug() const;

    // The message handler for after the crash log has stopped (the program's
    // last moments: its connections close, its objects go): each message
    // goes to the previous handler as it is, debug lines only where they
    // went while the crash log ran.
    static void forwardToOldHandler(QtMsgType type, const QMessageLogContext &context, const QString &message);

    QString crashLogPath() const;

    CrashLogManager(const CrashLogManager &) = delete;
    CrashLogManager &operator=(const CrashLogManager &) = delete;

private:
    CrashLogManager();
    ~CrashLogManager();

    void _log(QtMsgType type, const QMessageLogContext &context, const QString &message);
    int _filter(QtMsgType type, const QMessageLogContext &context, const QString &message);
    void _writeFileAsync(const QString &line);
    void _writeFileBeforeAbort(const QString &line);

    // Recursive, as a previous handler may itself emit a Qt message.
    mutable QRecursiveMutex m_lock;
    QtMessageHandler m_oldHandler = nullptr;
    bool m_forwardDebug;
    QString m_crashLogPath;
    QString m_crashDir;
    QThread *m_writerThread = nullptr;
    CrashLogWriter *m_writer = nullptr;
    QMap<int, QString> m_levelWords;
};
