/*
 * Fetches files in batches and answers each batch with one callback. downLoadFile gives the batch
 * and each of its URLs an id and queues one pool task per URL; the task saves the file, enters it
 * in the cache and emits signalFinishedReqFile, whose slot counts the reports. Transfers from the
 * file server are counted the same way in onDownloadResponse. Tasks own Shared jointly with the
 * helper, so it outlives the helper when they do. init must run before any download, since it sets
 * the folders.
 */
#include "resource/resourcehelper.h"

#include "resource/resourcefolder.h"

#include "httpclient/httpclient.h"
#include "imhttprequest/imhttprequest.h"
#include "privatefiles.h"
#include "threadpool/threadpool.h"
#include "vorndirhelper.h"
#include "vornuserdatamgr.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QSet>
#include <QDebug>
#include <QUrl>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

// Hex digits of the URL's hash that lead each local name: distinct URLs with
// the same last segment must not overwrite each other's file.
constexpr int kUrlHashHexDigits = 16;

// A file about to be written under a bare name (no separator) in dir: what
// is there already, a link planted in the folder among them, must lead to
// a file inside it, or the save would write through it to somewhere else.
bool mayWriteInside(const QString &dir, const QString &path)
{
    // exists() follows links, so a link to a missing target looks like a free name; isSymLink()
    // catches that case and sends it to the resolving check.
    const QFileInfo info(path);
    return (!info.exists() && !info.isSymLink()) || !PrivateFiles::resolvedInside(dir, path).isEmpty();
}

} // namespace

// What the pool's fetch tasks share with the helper: the URL cache, and the
// count of running fetches that the destructor waits for.
struct ResourceHelper::Shared
{
    // Taken while folderMutex is held when a save is entered, so folderMutex must not be taken by
    // code already holding this one.
    QMutex cacheMutex;
    // Local path by URL. An entry is added only after its file was saved, and goes when the folder
    // drops that file. It starts empty in each run.
    QMap<QString, QString> cache;
    // One save and trim of the resource folder at a time.
    QMutex folderMutex;
    ResourceFolder folder{kMaxResourceFolderBytes, kMaxResourceFolderFiles};

    // Guards running and closing, so that a task either is counted before the destructor waits or
    // sees closing and stops.
    std::mutex lifeMutex;
    std::condition_variable idle;
    int running = 0;
    bool closing = false;
};

ResourceHelper::ResourceHelper(QObject *parent)
    : QObject(parent)
    , m_shared(std::make_shared<Shared>())
{
    // The signal comes from pool threads, so Qt queues the slot to the helper's own thread; that
    // is why the request maps need no lock.
    connect(this, &ResourceHelper::signalFinishedReqFile, this, &ResourceHelper::slotsSignalFinishedRespone);
}

ResourceHelper::~ResourceHelper()
{
    std::unique_lock<std::mutex> lock(m_shared->lifeMutex);
    m_shared->closing = true;
    // The wait lets go of lifeMutex, which the tasks need to count themselves down. A task that
    // outlasts it goes on with Shared alone.
    m_shared->idle.wait_for(lock, std::chrono::milliseconds(m_closeWaitMs), [this] { return m_shared->running == 0; });
}

void ResourceHelper::init()
{
    const QString src = VornUserDataMgr::getInstance()->getImSrcSourceDir(false);
    m_resourceDir = src + QStringLiteral("/resource");
    m_thumbnailDir = src + QStringLiteral("/thumImg");
    m_originalDir = src + QStringLiteral("/originalImg");
    // Thumbnails start afresh at each init, while the other two folders keep their files. The
    // removal must come before the folder is made again.
    VornDirHelper::removeDirs(m_thumbnailDir);
    PrivateFiles::makeFolder(m_thumbnailDir);
    PrivateFiles::makeFolder(m_originalDir);
    PrivateFiles::makeFolder(m_resourceDir);
}

unsigned int ResourceHelper::getIMReqId()
{
    // The id after 0xFFFFFFFE would be 0xFFFFFFFF, which is kNoRequest, so counting goes back to
    // 100. Batches, fetches and file requests draw from this one counter; the first id of a new
    // helper is 101.
    if (m_reqId == 0xFFFFFFFEu) {
        m_reqId = 100;
        return m_reqId;
    }
    return ++m_reqId;
}

QString ResourceHelper::localNameForUrl(const QString &url)
{
    // fileName() gives the last path segment decoded, so an escape such as %5C can bring in a
    // backslash. A path that ends in a slash gives an empty name.
    const QString name = QUrl(url).fileName();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")
        || name.contains(QLatin1Char('\\')) || name.contains(QLatin1Char('/')) || name.contains(QChar(0)))
        return QString();
    // The whole URL is hashed, query included: two URLs that differ only there share a name but
    // not a file. For the segment a.png the result has 16 + 1 + 5 = 22 characters.
    const QByteArray hash = QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QString::fromLatin1(hash.left(kUrlHashHexDigits)) + QLatin1Char('_') + name;
}

unsigned int ResourceHelper::downLoadFile(const QVector<QString> &urls, UrlCallback callback)
{
    // No fetch would ever report for an empty list, so the callback is not kept and never runs.
    if (urls.isEmpty())
        return kNoRequest;
    const unsigned int reqId = getIMReqId();
    UrlRequest request;
    request.callback = std::move(callback);
    // Counts list entries, not distinct URLs: a URL given twice is fetched under two ids and must
    // report twice.
    request.total = urls.size();
    m_urlRequests.insert(reqId, request);
    for (const QString &url : urls) {
        const unsigned int fetchId = getIMReqId();
        m_fetchToReq.insert(fetchId, reqId);
        reqFile(url, fetchId);
    }
    return reqId;
}

void ResourceHelper::reqFile(const QString &url, unsigned int fetchId)
{
    // The task may start after the helper is gone, so it works on copies; self is used only in
    // report, behind the closing test.
    std::shared_ptr<Shared> shared = m_shared;
    const QString resourceDir = m_resourceDir;
    ResourceHelper *self = this;
    Task task;
    task.func = [shared, self, url, fetchId, resourceDir]() {
        {
            std::lock_guard<std::mutex> lock(shared->lifeMutex);
            if (shared->closing)
                return;
            ++shared->running;
        }
        // Not once the helper is going: a fetch that outlived its wait
        // must not touch it.
        const auto report = [&](int code, const QString &path) {
            // Held through the emit: the destructor sets closing under the same lock, so the
            // helper cannot go between the test and the emit.
            std::lock_guard<std::mutex> lock(shared->lifeMutex);
            if (!shared->closing)
                emit self->signalFinishedReqFile(code, qint64(fetchId), path);
        };

        QString cached;
        bool isCached = false;
        {
            QMutexLocker lock(&shared->cacheMutex);
            const auto it = shared->cache.constFind(url);
            if (it != shared->cache.constEnd()) {
                isCached = true;
                cached = it.value();
            }
        }
        const QString name = localNameForUrl(url);
        // With an empty name this is only the folder; the branch below tests the name before the
        // path is used.
        const QString localPath = resourceDir + QLatin1Char('/') + name;
        if (isCached) {
            report(0, cached);
        } else if (name.isEmpty() || !mayWriteInside(resourceDir, localPath)) {
            report(-1, QString());
        } else {
            QByteArray body;
            QNetworkReply::NetworkError error = QNetworkReply::NoError;
            {
                // The download runs with no lock held, so other fetches and cache lookups go on
                // meanwhile.
                HttpClient client;
                client.syncGet(url, body, error, kGetTimeoutMs, kMaxHeadIconBytes);
            }
            bool saved = false;
            if (error == QNetworkReply::NoError) {
                QMutexLocker folderLock(&shared->folderMutex);
                // Written beside the target and renamed: a reader never sees half a file.
                QString reason;
                saved = PrivateFiles::saveWhole(localPath, body, &reason);
                if (!saved)
                    qWarning().noquote() << "ResourceHelper: a downloaded picture could not be kept (" + reason + ")";
                // Under the folder's lock: a file another fetch removes is
                // never named by the cache. The first save lists the folder,
                // here on the pool, however many files an earlier run left.
                QSet<QString> removed;
                if (saved) {
                    // With 4096 files already counted, a new name makes 4097 and the oldest must
                    // go. Its URL's entry has to go too, or getFileByUrl would name a missing
                    // file.
                    for (const QString &path : shared->folder.saved(resourceDir, localPath, body.size()))
                        removed.insert(QFileInfo(path).absoluteFilePath());
                }
                QMutexLocker lock(&shared->cacheMutex);
                // The cache is keyed by URL, so finding entries by path takes a full pass, skipped
                // when nothing was removed. Absolute paths on both sides make different spellings
                // compare equal.
                for (auto it = shared->cache.begin(); !removed.isEmpty() && it != shared->cache.end();) {
                    if (removed.contains(QFileInfo(it.value()).absoluteFilePath()))
                        it = shared->cache.erase(it);
                    else
                        ++it;
                }
                // Must precede the report: the batch's callback gets only an id and looks its
                // files up through getFileByUrl.
                if (saved)
                    shared->cache.insert(url, localPath);
            }
            if (saved) {
                report(0, localPath);
            } else {
                report(-1, QString());
            }
        }

        // Every branch after the count went up must reach this point; a return in between would
        // make the destructor wait its full time.
        std::lock_guard<std::mutex> lock(shared->lifeMutex);
        --shared->running;
        shared->idle.notify_all();
    };
    ThreadPool::GetInstance()->AddTask(std::move(task));
}

// A failed fetch counts as done like a saved one; the caller learns the outcome from getFileByUrl.
void ResourceHelper::slotsSignalFinishedRespone(int code, qint64 fetchId, const QString &localPath)
{
    Q_UNUSED(code)
    Q_UNUSED(localPath)
    const unsigned int fetch = static_cast<unsigned int>(fetchId);
    const auto fetchIt = m_fetchToReq.find(fetch);
    if (fetchIt == m_fetchToReq.end())
        return;
    const unsigned int reqId = fetchIt.value();
    m_fetchToReq.erase(fetchIt);
    const auto it = m_urlRequests.find(reqId);
    if (it == m_urlRequests.end())
        return;
    it->done += 1;
    // A cancelled request is dropped without a callback at its next report if more are due, and
    // the later reports are ignored. If that report is the last one, the callback still runs.
    if (it->done == it->total) {
        // Copied out and the entry erased first, so a callback that starts or cancels requests
        // finds this one already ended.
        const UrlCallback callback = it->callback;
        m_urlRequests.erase(it);
        if (callback)
            callback(reqId);
    } else if (it->cancelled) {
        m_urlRequests.erase(it);
    }
}

// Empty when the URL was not fetched in this run, its fetch failed, or its file was trimmed since.
QString ResourceHelper::getFileByUrl(const QString &url)
{
    QMutexLocker lock(&m_shared->cacheMutex);
    return m_shared->cache.value(url);
}

// Only marks the request: its fetches go on and their files still enter the cache. An unknown id
// does nothing, and file server requests are not looked up here.
void ResourceHelper::canlce(unsigned int reqId)
{
    const auto it = m_urlRequests.find(reqId);
    if (it != m_urlRequests.end())
        it->cancelled = true;
}

unsigned int ResourceHelper::downloadFileFromResSrv(const QVector<Imx::FileReqItem> &items, FileCallback callback)
{
    if (items.isEmpty())
        return kNoRequest;
    const unsigned int reqId = getIMReqId();
    FileRequest request;
    request.items = items;
    // Filled only from what the server reports for this request.
    for (Imx::FileReqItem &item : request.items)
        item.localPath.clear();
    request.callback = std::move(callback);
    m_fileRequests.insert(reqId, request);

    // An answer may come after the helper is destroyed; the pointer is null by then and the answer
    // is dropped.
    const QPointer<ResourceHelper> guard(this);
    for (int i = 0; i < items.size(); ++i) {
        const Imx::FileReqItem &item = items.at(i);
        FileDownloadFromServerRequest transfer;
        transfer.type = item.reqType;
        transfer.isSmall = item.isSmall;
        transfer.remotePath = item.remotePath.toStdString();
        // onDownloadResponse checks the saved file against this same choice of folder, so the two
        // must change together.
        transfer.saveDir = (item.isSmall ? m_thumbnailDir : m_originalDir).toStdString();
        const unsigned int transferId = IMHttpRequest::instance()->sendDownloadFromServerRequest(
            transfer, [guard](unsigned int id, const FileDownloadFromServerResponese &response) {
                if (guard)
                    guard->onDownloadResponse(id, response);
            });
        // An answer carries only its transfer id, so indexOf leads it back to its place in items,
        // whatever the order of arrival.
        const auto it = m_fileRequests.find(reqId);
        if (it != m_fileRequests.end())
            it->indexOf.insert(transferId, i);
        m_transferToReq.insert(transferId, reqId);
    }
    return reqId;
}

void ResourceHelper::onDownloadResponse(unsigned int transferId, const FileDownloadFromServerResponese &response)
{
    const auto transferIt = m_transferToReq.find(transferId);
    if (transferIt == m_transferToReq.end())
        return;
    const unsigned int reqId = transferIt.value();
    m_transferToReq.erase(transferIt);
    const auto it = m_fileRequests.find(reqId);
    if (it == m_fileRequests.end())
        return;
    // Counted before the file is looked at: a transfer that brought nothing still ends its share
    // of the request, and its localPath stays empty.
    it->done += 1;
    const auto indexIt = it->indexOf.constFind(transferId);
    if (indexIt != it->indexOf.constEnd()) {
        Imx::FileReqItem &item = it->items[indexIt.value()];
        const QString local = QString::fromStdString(response.localFile);
        // A saved file must lie in the folder it was asked into.
        const QString dir = item.isSmall ? m_thumbnailDir : m_originalDir;
        item.localPath = PrivateFiles::resolvedInside(dir, local).isEmpty() ? QString() : local;
    }
    if (it->done == it->items.size()) {
        const FileCallback callback = it->callback;
        // The callback takes the items by reference, so they are copied out before the entry that
        // holds them is erased.
        const QVector<Imx::FileReqItem> items = it->items;
        m_fileRequests.erase(it);
        if (callback)
            callback(reqId, items);
    }
}
