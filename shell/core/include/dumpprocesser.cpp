/*
 * Sends pending crash dumps to a server at start and, on a crash, renames the fresh dump and
 * appends the end of the crash log. process() drives the start: it prepares the folder, uploads or
 * deletes old dumps, then installs the crash handler. The constructor and setCrashLogPath keep
 * plain char copies of the name prefix, log path and begin marker, because callback reads them
 * inside the signal handler. The upload is asynchronous: its reply, form and files stay in members
 * until postFinished or the destructor releases them.
 */
#include "dumpprocesser.h"

#include "hostinfo/hostinterfaces.h"
#include "httpclient/replylimit.h"
#include "include/crashhandler.h"
#include "include/signalsafeio.h"
#include "vorncfg.h"
#include "privatefiles.h"
#include "vornuserdatamgr.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QHttpPart>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSysInfo>
#include <QVersionNumber>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include <fcntl.h>
#include <stdio.h>
#include <time.h>
#include <unistd.h>

using namespace SignalSafeIo;

namespace {

constexpr auto kClientVersion = "5.5.0.0";
constexpr auto kNoMacAddress = "000000000000";
constexpr qint64 kCrashLogTailBytes = 51200;
constexpr std::size_t kMaxPathBytes = 4096;
constexpr std::size_t kMaxPrefixBytes = 256;
constexpr std::size_t kCopyChunkBytes = 4096;
constexpr auto kBeginMarker = "\r\n\r\n\r\nTARVO_DEBUG_FILE_BEGIN:%1\r\n";
constexpr auto kEndMarker = "TARVO_DEBUG_FILE_END";
constexpr int kMajorVersionScale = 100;
// The dump server's answers are not read, only their status: what more
// they carry is dropped as it comes, and past this the answer is stopped.
constexpr qint64 kMaxAnswerBytes = 64 * 1024;

// Copies for the crash signal handler, which may not touch Qt.
char g_dumpPrefix[kMaxPrefixBytes] = {};
// While this is empty, appendCrashLog opens no log and writes the two markers with nothing between
// them.
char g_crashLogPath[kMaxPathBytes] = {};
// The marker text around the path takes 31 bytes and the NUL one more, so 64 extra bytes leave
// room for a path of full length.
char g_beginMarker[kMaxPathBytes + 64] = {};

QString g_applicationDirForTest;

// Asks for an uncompressed answer and drops it as it comes.
QNetworkRequest dumpServerRequest(const QString &url)
{
    QNetworkRequest request{QUrl(url)};
    ReplySizeLimit::prepare(request);
    return request;
}

void dropAnswer(QNetworkReply *reply)
{
    // The limit is also the context of the connection, so the lambda cannot run once the limit is
    // destroyed.
    ReplySizeLimit *limit = ReplySizeLimit::watch(reply, kMaxAnswerBytes);
    QObject::connect(reply, &QIODevice::readyRead, limit, [limit] { limit->take(); });
}

// Clears the whole buffer first, so that the text ends in a NUL and bytes that do not fit leave an
// empty string, not a cut one. A 256-byte buffer takes at most 255 bytes.
bool copyToBuffer(char *buffer, std::size_t capacity, const QByteArray &bytes)
{
    std::memset(buffer, 0, capacity);
    if (static_cast<std::size_t>(bytes.size()) + 1 > capacity)
        return false;
    std::memcpy(buffer, bytes.constData(), static_cast<std::size_t>(bytes.size()));
    return true;
}

void writeText(int fd, const char *text)
{
    writeAll(fd, text, std::strlen(text));
}

// Never replaces an existing file, like the rename of the platform the dump
// names come from.
bool renameNoReplace(const char *from, const char *to)
{
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return true;
    // These two errors mean that the file system or kernel does not support the flag. Others, such
    // as an existing target, are final.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // Plain rename would replace the target, so its presence is tested first.
    if (::access(to, F_OK) == 0)
        return false;
    return ::rename(from, to) == 0;
}

// Async-signal-safe core of attachFile.
void appendCrashLog(const char *dumpPath, const char *logPath, const char *beginMarker, std::int64_t count)
{
    // Opened without O_CREAT: the dump must exist already, and nothing is written when it does
    // not.
    const int dumpFd = ::open(dumpPath, O_RDWR | O_CLOEXEC);
    if (dumpFd < 0)
        return;
    const int logFd = logPath[0] ? ::open(logPath, O_RDONLY | O_CLOEXEC) : -1;

    ::lseek(dumpFd, 0, SEEK_END);
    writeText(dumpFd, beginMarker);

    if (logFd >= 0) {
        // The end offset serves as the size; a failed seek gives -1 and counts as an empty log.
        const off_t size = ::lseek(logFd, 0, SEEK_END);
        off_t start = 0;
        off_t remaining = size < 0 ? 0 : size;
        // A positive count takes the end of the log, a negative one its beginning, and zero all of
        // it. With 60000 bytes and a count of 51200, copying starts at 8800; with -100 it starts
        // at 0 and stops after 100 bytes.
        if (count > 0 && remaining > count) {
            start = remaining - count;
            remaining = count;
        } else if (count < 0 && remaining > -count) {
            remaining = -count;
        }
        if (::lseek(logFd, start, SEEK_SET) == start) {
            char chunk[kCopyChunkBytes];
            // The amount is fixed before the loop, so a log that still grows cannot prolong the
            // copy. A log that has shrunk ends it through a read of 0.
            while (remaining > 0) {
                const std::size_t want = remaining < static_cast<off_t>(sizeof(chunk))
                                             ? static_cast<std::size_t>(remaining)
                                             : sizeof(chunk);
                const ssize_t got = ::read(logFd, chunk, want);
                // A read interrupted by a signal has moved no data and is simply repeated.
                if (got < 0 && errno == EINTR)
                    continue;
                if (got <= 0)
                    break;
                writeAll(dumpFd, chunk, static_cast<std::size_t>(got));
                remaining -= got;
            }
        }
        ::close(logFd);
    }

    writeText(dumpFd, kEndMarker);
    ::close(dumpFd);
}

QByteArray beginMarkerFor(const QString &logPath)
{
    return QString::fromLatin1(kBeginMarker).arg(logPath).toUtf8();
}

} // namespace

QString DumpProcesser::m_crashLogPath;

DumpProcesser::DumpProcesser(QObject *parent)
    : QObject(parent)
{
    // Colons go because the hardware address may carry them and the prefix becomes part of a file
    // name. With no usable interface and kernel 6.1 the result is 000000000000_601_5.5.0.0.
    m_prefix = QStringLiteral("%1_%2_%3")
                   .arg(getHostMacAddress(), windowsVersion(), QLatin1String(kClientVersion))
                   .remove(QLatin1Char(':'));
    copyToBuffer(g_dumpPrefix, sizeof(g_dumpPrefix), QFile::encodeName(m_prefix));
    // setCrashLogPath may have run before this object existed; the marker it built is kept.
    if (!g_beginMarker[0])
        copyToBuffer(g_beginMarker, sizeof(g_beginMarker), beginMarkerFor(m_crashLogPath));
}

DumpProcesser::~DumpProcesser()
{
    if (m_uploadReply) {
        // Abandoned: its dumps stay for the next start.
        m_uploadReply->disconnect(this);
        // abort() emits finished, so the disconnect must come first: otherwise postFinished would
        // release the reply, files and form in the middle of this cleanup.
        m_uploadReply->abort();
        delete m_uploadReply;
        m_uploadReply = nullptr;
    }
    // The reply reads from the form and the form from these files, so they can go only now that
    // the reply is deleted.
    qDeleteAll(m_uploadFiles);
    m_uploadFiles.clear();
    delete m_uploadForm;
    m_uploadForm = nullptr;
    delete m_crashHandler;
    m_crashHandler = nullptr;
}

// Keeps the signal handler's copies in step with the member. The path is stored in the native file
// name encoding for open(), but as UTF-8 within the marker.
void DumpProcesser::setCrashLogPath(const QString &path)
{
    m_crashLogPath = path;
    if (!copyToBuffer(g_crashLogPath, sizeof(g_crashLogPath), QFile::encodeName(path)))
        g_crashLogPath[0] = '\0';
    copyToBuffer(g_beginMarker, sizeof(g_beginMarker), beginMarkerFor(path));
}

void DumpProcesser::setApplicationDirForTest(const QString &dir)
{
    g_applicationDirForTest = dir;
}

void DumpProcesser::process()
{
    // Dumps live in the user's shared folder: the program folder is
    // read-only once installed.
    const QString dumpDir = g_applicationDirForTest.isEmpty()
                                ? VornUserDataMgr::getInstance()->getAllUsersDir() + QStringLiteral("dumps")
                                : g_applicationDirForTest + QStringLiteral("/dumps");
    PrivateFiles::makeFolder(dumpDir);
    PrivateFiles::tightenTree(dumpDir);

    const QString dumpServer = Vorncfg::getInstance()->serverInfo().dumpUrl;
    if (!dumpServer.isEmpty()) {
        m_dumpServer = dumpServer;
        postStartInfo();
        postDumpFile(dumpDir);
    } else {
        clearDumpFiles(dumpDir);
    }

    // Installed once, so a repeated process() keeps the first handler and its folder. It comes
    // after the old dumps have been listed or deleted, so those steps deal with files from earlier
    // runs.
    if (!m_crashHandler)
        m_crashHandler = new CrashHandler(dumpDir, &DumpProcesser::callback, nullptr);
}

// Uses m_dumpServer, which process() sets just before calling this.
void DumpProcesser::postStartInfo()
{
    const QJsonObject report{
        {QStringLiteral("Version"), QLatin1String(kClientVersion)},
        {QStringLiteral("Date"), QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))},
    };
    QNetworkRequest request = dumpServerRequest(m_dumpServer + QStringLiteral("/start?"));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply *reply = m_networkManager.post(request, QJsonDocument(report).toJson(QJsonDocument::Indented));
    dropAnswer(reply);
    connect(reply, &QNetworkReply::finished, this, &DumpProcesser::postStartFinised);
}

void DumpProcesser::postStartFinised()
{
    // No member holds the start report's reply, so it is found through sender(); a direct call
    // finds none and returns.
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply)
        return;
    if (reply->error() == QNetworkReply::NoError)
        qDebug() << "post start success!";
    else
        qDebug() << "post start failed!";
    // The reply is still emitting its signal here, so it may not be deleted at once.
    reply->deleteLater();
}

void DumpProcesser::postDumpFile(const QString &dumpDir)
{
    // One upload at a time: the members below belong to the running one until postFinished clears
    // them.
    if (m_uploadReply)
        return;
    const QDir dir(dumpDir);
    const QStringList names = dir.entryList({QStringLiteral("*.dmp")}, QDir::Files);
    if (names.isEmpty())
        return;

    m_uploadForm = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    for (const QString &name : names) {
        auto *file = new QFile(dir.filePath(name));
        // The identifier from CrashHandler contains dashes, so such a name marks a dump that
        // callback did not rename. QFile::rename does not replace an existing file; when it
        // succeeds, the object follows the new name, which open() and remove() then use.
        if (name.contains(QLatin1Char('-')))
            file->rename(dir.filePath(dumpFileName()));
        m_uploadFiles.append(file);
        if (file->open(QIODevice::ReadOnly)) {
            QHttpPart part;
            part.setHeader(QNetworkRequest::ContentDispositionHeader,
                           QStringLiteral("form-data; name=\"dmpFiles\";filename=\"%1\"").arg(name));
            // The part does not own the device, so the file must stay open and alive until the
            // upload ends; m_uploadFiles keeps it.
            part.setBodyDevice(file);
            m_uploadForm->append(part);
        }
    }

    // post() does not take ownership of the form either, and it must outlive the reply.
    m_uploadReply = m_networkManager.post(dumpServerRequest(m_dumpServer + QStringLiteral("/dumps")), m_uploadForm);
    dropAnswer(m_uploadReply);
    connect(m_uploadReply, &QNetworkReply::finished, this, &DumpProcesser::postFinished);
}

void DumpProcesser::postFinished()
{
    if (!m_uploadReply)
        return;
    // After an error the files are closed but stay on disk, where the next start finds them again.
    const bool uploaded = m_uploadReply->error() == QNetworkReply::NoError;
    for (QFile *file : qAsConst(m_uploadFiles)) {
        file->close();
        if (uploaded)
            file->remove();
    }
    qDeleteAll(m_uploadFiles);
    m_uploadFiles.clear();
    m_uploadReply->deleteLater();
    m_uploadReply = nullptr;
    delete m_uploadForm;
    m_uploadForm = nullptr;
}

void DumpProcesser::clearDumpFiles(const QString &dumpDir)
{
    QDir dir(dumpDir);
    const QStringList names = dir.entryList({QStringLiteral("*.dmp")}, QDir::Files);
    for (const QString &name : names)
        dir.remove(name);
}

// Takes the first interface that is up, running, not loopback and has a hardware address, so the
// order of the list decides. Without one, twelve zeros stand in and the prefix keeps its shape.
QString DumpProcesser::getHostMacAddress()
{
    const QList<HostInterface> interfaces = HostInterfaces::allInterfaces();
    for (const HostInterface &interface : interfaces) {
        if (interface.up && interface.running && !interface.loopBack && !interface.hardwareAddress.isEmpty())
            return interface.hardwareAddress;
    }
    return QLatin1String(kNoMacAddress);
}

QString DumpProcesser::dumpFileName() const
{
    // Must keep the form that callback builds by hand: prefix, underscore, seconds since the
    // epoch.
    return QStringLiteral("%1_%2.dmp").arg(m_prefix).arg(QDateTime::currentSecsSinceEpoch());
}

// Stands in for the Windows version number: the kernel's major and minor
// version as one decimal number (6.1 gives 601).
QString DumpProcesser::windowsVersion()
{
    // fromString stops at the first part that is not numeric, so 5.15.0-91-generic is read as
    // 5.15.0 and gives 515.
    const QVersionNumber kernel = QVersionNumber::fromString(QSysInfo::kernelVersion());
    return QString::number(kernel.majorVersion() * kMajorVersionScale + kernel.minorVersion());
}

void DumpProcesser::attachFile(const QString &dumpPath, const QString &logPath, qint64 count)
{
    appendCrashLog(QFile::encodeName(dumpPath).constData(), QFile::encodeName(logPath).constData(),
                   beginMarkerFor(logPath).constData(), count);
}

// Runs in the signal handler after writeDump and works from stack buffers and the global copies
// alone. It returns false when there is no dump to work on, and true in the other cases, even if
// the dump was dropped.
bool DumpProcesser::callback(const char *dumpPath, const char *minidumpId, void *, void *, void *, bool succeeded)
{
    if (!succeeded || !dumpPath || !minidumpId) {
        writeText(STDERR_FILENO, "dump save failed\n");
        return false;
    }

    char oldPath[kMaxPathBytes];
    // Rebuilds the path that CrashHandler's writeDump used; the two must stay alike or the rename
    // finds no file.
    std::size_t used = appendText(oldPath, 0, sizeof(oldPath), dumpPath);
    used = appendText(oldPath, used, sizeof(oldPath), "/");
    used = appendText(oldPath, used, sizeof(oldPath), minidumpId);
    used = appendText(oldPath, used, sizeof(oldPath), ".dmp");

    // A prefix of up to 255 characters, an underscore, at most 20 for the number, the suffix and
    // the NUL make 281 of the 288 bytes.
    char newName[kMaxPrefixBytes + 32];
    std::size_t nameUsed = appendText(newName, 0, sizeof(newName), g_dumpPrefix);
    nameUsed = appendText(newName, nameUsed, sizeof(newName), "_");
    // The precise clock, as Qt's; time() may lag behind it by a tick.
    struct timespec now = {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    nameUsed = appendNumber(newName, nameUsed, sizeof(newName), static_cast<long long>(now.tv_sec));
    appendText(newName, nameUsed, sizeof(newName), ".dmp");

    char newPath[kMaxPathBytes];
    std::size_t newUsed = appendText(newPath, 0, sizeof(newPath), dumpPath);
    newUsed = appendText(newPath, newUsed, sizeof(newPath), "/");
    appendText(newPath, newUsed, sizeof(newPath), newName);

    writeText(STDERR_FILENO, "49============rename:");
    writeText(STDERR_FILENO, minidumpId);
    writeText(STDERR_FILENO, ".dmp ");
    writeText(STDERR_FILENO, newName);
    writeText(STDERR_FILENO, "\n");

    // The name changes once a second, so an earlier dump may already hold it. The fresh dump is
    // then removed and the earlier one left as it is.
    if (!renameNoReplace(oldPath, newPath)) {
        ::unlink(oldPath);
        // The name belongs to another dump; its content is not ours to extend.
        return true;
    }
    // Comes after the rename, since the log must go into the file under its final name.
    appendCrashLog(newPath, g_crashLogPath, g_beginMarker, kCrashLogTailBytes);
    return true;
}
