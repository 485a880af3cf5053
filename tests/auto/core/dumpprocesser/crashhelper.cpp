// Crashes on purpose after filling its crash log, so that a test can look at
// the dump it leaves. Arguments: application folder, user folder, crash kind
// (segv, worker-segv, abort, fatal, fpe, ill, bus), number of log lines.

#include "crashlog/crashlogmanager.h"
#include "include/dumpprocesser.h"
#include "vorncfg.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <csignal>
#include <cstdint>
#include <cstdio>

namespace {

constexpr int kFlushWaitMs = 10000;

void crashLogHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    CrashLogManager::instance()->log(type, context, message);
}

// Swallows what the manager forwards, so the helper's log lines stay out of its terminal output.
void quietHandler(QtMsgType, const QMessageLogContext &, const QString &)
{
}

// Polls until the file ends with the given text and a newline, so a half-written last line does
// not count. Gives up after kFlushWaitMs.
bool waitForLastLine(const QString &path, const QByteArray &last)
{
    const QDeadlineTimer deadline(kFlushWaitMs);
    while (!deadline.hasExpired()) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly) && file.readAll().endsWith(last + '\n'))
            return true;
        QThread::msleep(10);
    }
    return false;
}

// Volatile makes the compiler load the address at run time, so it can't reason about the faulty
// write in advance.
volatile std::uintptr_t g_badAddress = 16;

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The program name plus four arguments. Exit code 2 means a wrong call, 3 that the log never
    // reached the file, and 4 that the process survived.
    if (args.size() != 5)
        return 2;
    const QString appDir = args.at(1);
    const QString userDir = args.at(2);
    const QString kind = args.at(3);
    const int lines = args.at(4).toInt();

    qInstallMessageHandler(crashLogHandler);
    CrashLogManager::instance()->setOldHandler(quietHandler);
    CrashLogManager::instance()->init(userDir);
    CrashLogManager::instance()->clearOldFiles();
    // Has to follow init, which is what chooses the path.
    DumpProcesser::setCrashLogPath(CrashLogManager::instance()->crashLogPath());

    Vorncfg::getInstance()->setApplicationDirForTest(appDir);
    DumpProcesser::setApplicationDirForTest(appDir);
    DumpProcesser processer;
    processer.process();

    for (int i = 0; i < lines; ++i)
        qDebug("crash helper line %05d of the run before the crash", i);
    // Must match the %05d format above: with 3 lines the last one carries 00002.
    const QByteArray last = QStringLiteral("crash helper line %1 of the run before the crash")
                                .arg(lines - 1, 5, 10, QLatin1Char('0'))
                                .toUtf8();
    // With no lines the text would carry -1, which is never logged, so the wait is skipped.
    if (lines > 0 && !waitForLastLine(CrashLogManager::instance()->crashLogPath(), last))
        return 3;

    std::fprintf(stdout, "CRASHING\n");
    // A crash does not flush stdio buffers, so without this the word could be lost.
    std::fflush(stdout);
    if (kind == QLatin1String("segv")) {
        *reinterpret_cast<volatile int *>(g_badAddress) = 1;
    } else if (kind == QLatin1String("worker-segv")) {
        QThread *worker = QThread::create([] { *reinterpret_cast<volatile int *>(g_badAddress) = 1; });
        worker->start();
        // Keeps the main thread from returning 4 before the worker faults.
        worker->wait();
    } else if (kind == QLatin1String("abort")) {
        std::abort();
    } else if (kind == QLatin1String("fatal")) {
        // Passes through crashLogHandler first, then Qt aborts the process.
        qFatal("fatal reason given just before the crash");
    } else if (kind == QLatin1String("fpe")) {
        std::raise(SIGFPE);
    } else if (kind == QLatin1String("ill")) {
        std::raise(SIGILL);
    } else if (kind == QLatin1String("bus")) {
        std::raise(SIGBUS);
    }
    // Reached for an unknown kind, or if the signal did not end the process.
    return 4;
}
