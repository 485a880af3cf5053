/*
 * Queues downloads and runs each on its own DownLoadFileHelper thread. A helper moves from the
 * waiting list to the active map when run starts it, and leaves the map when its queued end signal
 * reaches slotFinish, which frees the place and calls run again. Nothing starts and no end is
 * handled unless startRun has set the running flag.
 */
#include "batchhttpfilesrequest.h"

#include "batchHttpFilesRequest/downloadfilehelper.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Limits the wait for each thread, as a hook may keep it busy for longer.
constexpr unsigned long kThreadEndWaitMs = 1000;

} // namespace

BatchHttpFilesRequest::BatchHttpFilesRequest(QObject *parent)
    : QObject(parent)
{
}

BatchHttpFilesRequest::~BatchHttpFilesRequest()
{
    stopRun();
}

int BatchHttpFilesRequest::asyncGet(const QString &url, const QString &filePath, BatchAttachInfo info,
                                    qint64 maxBytes)
{
    const QString folder = QFileInfo(filePath).absolutePath();
    if (!QDir().mkpath(folder))
        return kInvalidId;

    auto *helper = new DownLoadFileHelper;
    // The helper emits from its download thread; queued delivery brings both signals to this
    // object's thread, so the list and the map need no lock.
    connect(helper, &DownLoadFileHelper::signalProgress, this, &BatchHttpFilesRequest::signalProgress,
            Qt::QueuedConnection);
    connect(helper, &DownLoadFileHelper::signalFinish, this, &BatchHttpFilesRequest::slotFinish,
            Qt::QueuedConnection);

    ++m_idCounter;
    const int id = static_cast<int>(m_idCounter);
    helper->setTask(url, filePath, id, std::move(info), maxBytes);
    m_waitList.append(helper);
    run();
    return id;
}

// A running download keeps its place until its end arrives in slotFinish, which then reports
// nothing. A waiting one is dropped at once. The answer is true even for an unknown id.
bool BatchHttpFilesRequest::cancle(int id)
{
    if (DownLoadFileHelper *active = m_activeMap.value(id)) {
        active->cancelTask();
        run();
        return true;
    }
    for (int i = 0; i < m_waitList.size(); ++i) {
        if (m_waitList.at(i)->getId() == id) {
            m_waitList.takeAt(i)->deleteLater();
            break;
        }
    }
    run();
    return true;
}

void BatchHttpFilesRequest::setParallel(int n)
{
    m_parallel = n;
}

void BatchHttpFilesRequest::startRun()
{
    m_running = true;
}

void BatchHttpFilesRequest::stopRun()
{
    // Cleared first, so ends already queued are ignored by slotFinish when they arrive later.
    m_running = false;
    for (DownLoadFileHelper *waiting : qAsConst(m_waitList))
        delete waiting;
    m_waitList.clear();

    const QMap<int, DownLoadFileHelper *> active = m_activeMap;
    m_activeMap.clear();
    for (DownLoadFileHelper *helper : active) {
        helper->cancelTask();
        endThread(helper);
    }
    // Their ends are ignored while stopped, so nothing else would free them
    // or their places in the active map.
    for (DownLoadFileHelper *helper : active)
        release(helper);
}

void BatchHttpFilesRequest::slotFinish(int id, int code)
{
    if (!m_running)
        return;
    if (DownLoadFileHelper *helper = m_activeMap.take(id)) {
        // The helper's event loop keeps running after the reply has finished, so the thread has to
        // be told to leave it.
        endThread(helper);
        const bool canceled = helper->isCanceled();
        release(helper);
        if (!canceled)
            emit signalFinish(id, code);
    }
    run();
}

// Starts at most one waiting download per call; with 5 places and 5 active ones it does nothing.
void BatchHttpFilesRequest::run()
{
    if (!m_running)
        return;
    if (m_waitList.isEmpty() || m_activeMap.size() >= m_parallel)
        return;
    DownLoadFileHelper *helper = m_waitList.takeFirst();
    m_activeMap.insert(helper->getId(), helper);
    helper->start(QThread::InheritPriority);
}

void BatchHttpFilesRequest::endThread(DownLoadFileHelper *helper)
{
    helper->exit(0);
    helper->wait(kThreadEndWaitMs);
}

// Connecting before asking isFinished leaves no gap: a thread that ends in between is caught by
// one or both, and a second deleteLater does no harm.
void BatchHttpFilesRequest::release(DownLoadFileHelper *helper)
{
    // A thread still busy in a hook is freed once it ends.
    connect(helper, &QThread::finished, helper, &QObject::deleteLater);
    if (helper->isFinished())
        helper->deleteLater();
}
