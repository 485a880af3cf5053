/*
 * Turns Qt messages into lines with time, thread, level and source place, then sends them to the
 * previous message handler, to a crash file, or to both. File writing happens in a CrashLogWriter
 * on its own thread, which init sets up and uninit ends. One lock guards the handler, the debug
 * switch and the writer pointers. Without a writer, lines are still forwarded but not written.
 */
#include "crashlogmanager.h"

#include "crashlogwriter.h"

#include "privatefiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QThread>
#include <QUuid>

namespace {

// Bits that can be combined: forward (1) and write (2) together give 3, and _log tests each one
// separately.
constexpr int kRouteForward = 1;
constexpr int kRouteWrite = 2;
constexpr int kRouteForwardAndWrite = kRouteForward | kRouteWrite;
// One past QtInfoMsg (4), the highest Qt message type, so it cannot collide with a real level.
constexpr int kOtherLevel = 5;

// A message containing one of these texts anywhere, in the same case, goes to the previous handler
// but not into the crash file.
constexpr const char *kForwardOnlyTexts[] = {
    "QFSFileEngine::open: No file name specified",
    "QWindowsWindow::setGeometry:",
    "QObject::connect: invalid null parameter",
    "Unknown property",
};

} // namespace

// Created on first use and never deleted, so messages logged while static objects are being
// destroyed still find it. The writer thread therefore ends only through a call to uninit.
CrashLogManager *CrashLogManager::instance()
{
    static CrashLogManager *manager = new CrashLogManager;
    return manager;
}

// An optimised build keeps debug lines off the terminal unless
// VORN_DEBUG_TO_TERMINAL is set (tests that read a program's own lines).
CrashLogManager::CrashLogManager()
#ifdef QT_NO_DEBUG
    : m_forwardDebug(qEnvironmentVariableIsSet("VORN_DEBUG_TO_TERMINAL"))
#else
    : m_forwardDebug(true)
#endif
{
    m_levelWords.insert(QtDebugMsg, QStringLiteral("Debg"));
    m_levelWords.insert(QtWarningMsg, QStringLiteral("Warn"));
    m_levelWords.insert(QtCriticalMsg, QStringLiteral("Crit"));
    m_levelWords.insert(QtFatalMsg, QStringLiteral("Fatl"));
    m_levelWords.insert(QtInfoMsg, QStringLiteral("Info"));
    m_levelWords.insert(kOtherLevel, QStringLiteral("Othr"));
}

CrashLogManager::~CrashLogManager()
{
    uninit();
}

// Accepts a folder or a file, whose folder is then used: for the file "/opt/app/prog" the logs go
// to "/opt/app/crash/". A path that does not exist, or a folder that cannot be made, leaves
// everything unset, so init can be tried again; after a success further calls do nothing.
void CrashLogManager::init(const QString &dir)
{
    if (!m_crashDir.isEmpty())
        return;

    const QFileInfo info(dir);
    QString base;
    if (info.isFile())
        base = info.absoluteDir().canonicalPath();
    else if (info.isDir())
        base = info.canonicalFilePath();
    if (base.isEmpty())
        return;

    QDir crashDir(base);
    if (!PrivateFiles::makeFolder(crashDir.filePath(QStringLiteral("crash"))) || !crashDir.cd(QStringLiteral("crash")))
        return;
    PrivateFiles::tightenTree(crashDir.absolutePath());

    QMutexLocker locker(&m_lock);
    // The slash is needed because the file name is joined straight on below.
    m_crashDir = crashDir.absolutePath() + QLatin1Char('/');
    if (!m_writerThread) {
        m_writerThread = new QThread;
        m_writerThread->setObjectName(QStringLiteral("CrashLogWriter"));
        m_writerThread->start();
    }
    if (!m_writer) {
        // A fresh UUID of 32 hex digits gives each writer its own file, so runs do not write over
        // each other.
        const QString name = QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".crash");
        m_crashLogPath = m_crashDir + name;
        m_writer = new CrashLogWriter(m_crashLogPath);
        // Makes the queued "log" calls run on the writer thread, keeping file access off the
        // threads that log.
        m_writer->moveToThread(m_writerThread);
    }
}

void CrashLogManager::clearOldFiles()
{
    // An empty path would make QDir mean the working directory, and the crash files there would be
    // removed.
    if (m_crashDir.isEmpty())
        return;
    QDir dir(m_crashDir);
    const QStringList names = dir.entryList({QStringLiteral("*.crash")}, QDir::Files);
    for (const QString &name : names)
        dir.remove(name);
}

// Takes the pointers under the lock but waits without it, since a message logged on the writer
// thread needs the same lock and would otherwise block the wait forever. The writer is deleted
// only after its thread has ended, when no call can still be running in it. A second call finds
// null pointers and does nothing.
void CrashLogManager::uninit()
{
    QThread *thread = nullptr;
    CrashLogWriter *writer = nullptr;
    {
        QMutexLocker locker(&m_lock);
        thread = m_writerThread;
        writer = m_writer;
        m_writerThread = nullptr;
        m_writer = nullptr;
    }
    if (thread) {
        thread->quit();
        thread->wait();
        delete thread;
    }
    delete writer;
}

void CrashLogManager::log(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    QMutexLocker locker(&m_lock);
    _log(type, context, message);
}

void CrashLogManager::setOldHandler(QtMessageHandler handler)
{
    QMutexLocker locker(&m_lock);
    m_oldHandler = handler;
}

void CrashLogManager::setForwardDebug(bool forward)
{
    QMutexLocker locker(&m_lock);
    m_forwardDebug = forward;
}

bool CrashLogManager::forwardDebug() const
{
    QMutexLocker locker(&m_lock);
    return m_forwardDebug;
}

// Hands the message over unchanged, without the line prefix, the text filter or the crash file;
// only the debug switch still applies.
void CrashLogManager::forwardToOldHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    CrashLogManager *manager = instance();
    QMutexLocker locker(&manager->m_lock);
    if (manager->m_oldHandler && (type != QtDebugMsg || manager->m_forwardDebug))
        manager->m_oldHandler(type, context, message);
}

QtMessageHandler CrashLogManager::oldHandler() const
{
    QMutexLocker locker(&m_lock);
    return m_oldHandler;
}

QString CrashLogManager::crashLogPath() const
{
    QMutexLocker locker(&m_lock);
    return m_crashLogPath;
}

int CrashLogManager::_filter(QtMsgType, const QMessageLogContext &, const QString &message)
{
    for (const char *text : kForwardOnlyTexts) {
        if (message.contains(QLatin1String(text), Qt::CaseSensitive))
            return kRouteForward;
    }
    return kRouteForwardAndWrite;
}

// Working strings are locals rather than shared members: a previous handler
// that logs re-enters here on the same thread, and must not overwrite the
// line of the outer call.
void CrashLogManager::_log(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const int route = _filter(type, context, message);

    // Builds for example "main.cpp(42)". A context without a file name gives an empty name before
    // the brackets.
    const QString location = QStringLiteral("%1(%2)")
                                 .arg(QFileInfo(QString::fromUtf8(context.file)).fileName())
                                 .arg(context.line);
    const QString time = QDateTime::currentDateTime().toString(QStringLiteral("yy-MM-dd HH:mm:ss:zzz"));
    const int level = (type >= QtDebugMsg && type <= QtInfoMsg) ? int(type) : kOtherLevel;
    const auto threadId = reinterpret_cast<quintptr>(QThread::currentThreadId());
    // Gives a prefix such as "[140][Warn][main.cpp(42)] " after the time. The message is appended
    // afterwards instead of passed to arg, so a "%1" inside it stays as it is.
    QString line = QStringLiteral("%1[%2][%3][%4] ")
                       .arg(time)
                       .arg(threadId)
                       .arg(m_levelWords.value(level), location);
    line += message;

    // qDebug puts quotes around a QString; lines starting with this marker lose every quote, in
    // the forwarded text as well as in the file.
    if (message.startsWith(QLatin1String("VORN_LOG_GUARD_LEAVE")))
        line.remove(QLatin1Char('"'));

    if ((route & kRouteForward) && m_oldHandler && (type != QtDebugMsg || m_forwardDebug))
        m_oldHandler(type, context, line);
    // A fatal line has to be in the writer's hands before this returns; the others may wait in its
    // queue.
    if (route & kRouteWrite) {
        if (type == QtFatalMsg)
            _writeFileBeforeAbort(line);
        else
            _writeFileAsync(line);
    }
}

void CrashLogManager::_writeFileAsync(const QString &line)
{
    // Queued from other threads, direct when the writer thread itself logs. Before init and after
    // uninit there is no writer, and the line is not written.
    if (m_writer)
        QMetaObject::invokeMethod(m_writer, "log", Qt::AutoConnection, Q_ARG(QString, line));
}

// Qt aborts right after a fatal message; a queued line would never reach the
// file, and the dump would lack the reason for the crash.
void CrashLogManager::_writeFileBeforeAbort(const QString &line)
{
    if (!m_writer)
        return;
    // A blocking queued call to one's own thread would wait for itself forever, so the writer
    // thread calls directly.
    const bool onWriterThread = QThread::currentThread() == m_writer->thread();
    QMetaObject::invokeMethod(m_writer, "log", onWriterThread ? Qt::DirectConnection : Qt::BlockingQueuedConnection,
                              Q_ARG(QString, line));
}
