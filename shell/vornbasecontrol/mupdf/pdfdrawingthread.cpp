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
    PdfDrawingThread::Delivery delivery;
    QList<int> wanted;
    // Set while the page in hand is to be let go of unseen.
    bool dropCurrent = false;
};

PdfDrawingThread &PdfDrawingThread::instance()
{
    static PdfDrawingThread thread;
    return thread;
}

PdfDrawingThread::PdfDrawingThread()
{
    m_drawer = std::thread([this] { draw(); });
    m_watcher = std::thread([this] { watch(); });
    // Named, so that a look at the process's threads tells what each one is,
    // from its start.
    pthread_setname_np(m_drawer.native_handle(), "pdf-draw");
    pthread_setname_np(m_watcher.native_handle(), "pdf-watch");
}

PdfDrawingThread::~PdfDrawingThread()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_quit = true;
        m_cookie.abort = 1;
    }
    m_work.notify_all();
    m_watchWake.notify_all();
    m_drawer.join();
    m_watcher.join();
}

std::shared_ptr<PdfDrawQueue> PdfDrawingThread::add(std::shared_ptr<PdfPageSource> source, Delivery delivery)
{
    auto queue = std::make_shared<PdfDrawQueue>();
    queue->source = std::move(source);
    queue->delivery = std::move(delivery);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queues.push_back(queue);
    return queue;
}

void PdfDrawingThread::want(const std::shared_ptr<PdfDrawQueue> &queue, const QList<int> &pages)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        queue->wanted = pages;
        if (m_current == queue.get() && !queue->dropCurrent) {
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
    std::shared_ptr<PdfPageSource> source;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto it = m_queues.begin(); it != m_queues.end(); ++it) {
            if (*it == queue) {
                m_queues.erase(it);
                break;
            }
        }
        queue->wanted.clear();
        queue->delivery = nullptr;
        if (m_current == queue.get()) {
            queue->dropCurrent = true;
            m_cookie.abort = 1;
        }
        source = std::move(queue->source);
    }
    // Released outside the lock: the last owner closes the document.
    source.reset();
}

std::shared_ptr<PdfDrawQueue> PdfDrawingThread::nextQueue()
{
    for (size_t tried = 0; tried < m_queues.size(); ++tried) {
        const size_t index = (m_nextQueue + tried) % m_queues.size();
        if (!m_queues[index]->wanted.isEmpty()) {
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
        m_work.wait(lock, [this, &queue] { return m_quit || (queue = nextQueue()) != nullptr; });
        if (m_quit)
            break;
        const int page = queue->wanted.takeFirst();
        std::shared_ptr<PdfPageSource> source = queue->source;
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
        source.reset();

        lock.lock();
        const bool timedOut = m_timedOut && !queue->dropCurrent;
        m_current = nullptr;
        m_currentPage = -1;
        // Said before the answer goes, so that the log explains it.
        if (timedOut) {
            qDebug() << "cannot render page:" << page << "takes more than" << qint64(kMaxPageDrawCpu.count())
                     << "ms of CPU time to draw; it is drawn again when next asked for";
        }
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
        m_watchWake.wait(lock, [this] { return m_quit || m_current; });
        if (m_quit)
            break;
        const quint64 drawId = m_drawId;
        while (!m_quit && m_current && m_drawId == drawId) {
            m_watchWake.wait_for(lock, kWatchInterval);
            if (m_current && m_drawId == drawId && !m_cookie.abort
                && cpuSince(m_drawClock, m_drawStart) >= kMaxPageDrawCpu) {
                m_timedOut = true;
                m_cookie.abort = 1;
            }
        }
    }
}
