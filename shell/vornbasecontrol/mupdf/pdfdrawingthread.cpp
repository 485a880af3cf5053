#include "mupdf/pdfdrawingthread.h"

#include <QDebug>

#include <chrono>

#include <pthread.h>

namespace {

// A page of a report draws in tens of milliseconds; a form drawn within a
// form, a few levels deep, may ask for millions of shapes. The drawing
// thread's CPU time, so that a page is not refused for the time other
// programs took. A command that cannot be stopped once begun is bounded by
// itself (pdfdrawguard.cpp), so a page stops well within 2 s of this.
constexpr auto kMaxPageDrawCpu = std::chrono::milliseconds(1000);
// How often the watcher reads the drawing thread's clock while it draws.
constexpr auto kWatchInterval = std::chrono::milliseconds(20);

std::chrono::nanoseconds cpuSince(clockid_t clock, const timespec &start)
{
    timespec now = {};
    clock_gettime(clock, &now);
    return std::chrono::seconds(now.tv_sec - start.tv_sec) + std::chrono::nanoseconds(now.tv_nsec - start.tv_nsec);
}

} // namespace

struct PdfDrawQueue
{
    std::shared_ptr<PdfPageSource> source;
    PdfDrawingThread::OpenDelivery opened;
    PdfDrawingThread::Delivery delivery;
    QList<int> wanted;
    // Until the drawing thread has opened the source.
    bool toOpen = true;
    // Set while the page in hand is to be let go of unseen.
    bool dropCurrent = false;
};

PdfDrawingThread &PdfDrawingThread::instance()
{
    // Never destroyed: its threads are not joined at exit (see the header).
    static auto *thread = new PdfDrawingThread;
    return *thread;
}

PdfDrawingThread::PdfDrawingThread()
{
    m_drawer = std::thread([this] { draw(); });
    m_watcher = std::thread([this] { watch(); });
    // Named, so that a look at the process's threads tells what each one is,
    // from its start.
    pthread_setname_np(m_drawer.native_handle(), "pdf-draw");
    pthread_setname_np(m_watcher.native_handle(), "pdf-watch");
    m_drawer.detach();
    m_watcher.detach();
}

std::shared_ptr<PdfDrawQueue> PdfDrawingThread::add(std::shared_ptr<PdfPageSource> source, OpenDelivery opened,
                                                    Delivery delivery)
{
    auto queue = std::make_shared<PdfDrawQueue>();
    queue->source = std::move(source);
    queue->opened = std::move(opened);
    queue->delivery = std::move(delivery);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queues.push_back(queue);
    }
    m_work.notify_all();
    return queue;
}

void PdfDrawingThread::want(const std::shared_ptr<PdfDrawQueue> &queue, const QList<int> &pages)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        queue->wanted = pages;
        if (m_current == queue.get() && m_currentPage >= 0 && !queue->dropCurrent) {
            // The page in hand is delivered when done, not drawn twice; one
            // no longer wanted is stopped (and drawn afresh if wanted again).
            if (queue->wanted.removeAll(m_currentPage) == 0) {
                queue->dropCurrent = true;
                m_cookie.abort = 1;
            }
        }
    }
    m_work.notify_all();
}

void PdfDrawingThread::remove(const std::shared_ptr<PdfDrawQueue> &queue)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto it = m_queues.begin(); it != m_queues.end(); ++it) {
            if (*it == queue) {
                m_queues.erase(it);
                break;
            }
        }
        queue->wanted.clear();
        queue->opened = nullptr;
        queue->delivery = nullptr;
        if (m_current == queue.get()) {
            queue->dropCurrent = true;
            m_cookie.abort = 1;
        }
        // Released on the drawing thread, which made its context.
        if (queue->source)
            m_released.push_back(std::move(queue->source));
    }
    m_work.notify_all();
}

std::shared_ptr<PdfDrawQueue> PdfDrawingThread::nextQueue()
{
    for (size_t tried = 0; tried < m_queues.size(); ++tried) {
        const size_t index = (m_nextQueue + tried) % m_queues.size();
        if (m_queues[index]->toOpen || !m_queues[index]->wanted.isEmpty()) {
            m_nextQueue = index + 1;
            return m_queues[index];
        }
    }
    return nullptr;
}

void PdfDrawingThread::draw()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    pthread_getcpuclockid(pthread_self(), &m_drawClock);
    for (;;) {
        std::shared_ptr<PdfDrawQueue> queue;
        m_work.wait(lock, [this, &queue] { return !m_released.empty() || (queue = nextQueue()) != nullptr; });
        if (!m_released.empty()) {
            std::vector<std::shared_ptr<PdfPageSource>> released;
            released.swap(m_released);
            lock.unlock();
            released.clear();
            queue.reset();
            lock.lock();
            continue;
        }
        std::shared_ptr<PdfPageSource> source = queue->source;
        if (queue->toOpen) {
            // Opening, counting the pages and finding the last that exists
            // read the file's structure, which its own bounds limit.
            queue->toOpen = false;
            lock.unlock();
            const PdfPageSource::Opened opened = source->open();
            source.reset();
            lock.lock();
            if (queue->opened)
                queue->opened(opened);
            lock.unlock();
            queue.reset();
            lock.lock();
            continue;
        }
        const int page = queue->wanted.takeFirst();
        m_current = queue.get();
        m_currentPage = page;
        queue->dropCurrent = false;
        m_cookie = fz_cookie();
        m_timedOut = false;
        ++m_drawId;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &m_drawStart);
        lock.unlock();
        m_watchWake.notify_all();

        QImage image = source->drawPage(page, &m_cookie);

        lock.lock();
        const bool timedOut = m_timedOut && !queue->dropCurrent;
        m_current = nullptr;
        m_currentPage = -1;
        lock.unlock();
        // Said before the answer goes, so that the log explains it.
        if (timedOut) {
            qDebug() << "cannot render page:" << page << "takes more than" << qint64(kMaxPageDrawCpu.count())
                     << "ms of CPU time to draw";
            source->ranOutOfTime(page);
        }
        source.reset();
        lock.lock();
        if (queue->delivery && !queue->dropCurrent)
            queue->delivery(page, timedOut ? QImage() : image);
        queue->dropCurrent = false;
        lock.unlock();
        image = QImage();
        queue.reset();
        lock.lock();
    }
}

void PdfDrawingThread::watch()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_watchWake.wait(lock, [this] { return m_current != nullptr; });
        const quint64 drawId = m_drawId;
        while (m_current && m_drawId == drawId) {
            m_watchWake.wait_for(lock, kWatchInterval);
            if (m_current && m_drawId == drawId && !m_cookie.abort
                && cpuSince(m_drawClock, m_drawStart) >= kMaxPageDrawCpu) {
                m_timedOut = true;
                m_cookie.abort = 1;
            }
        }
    }
}
