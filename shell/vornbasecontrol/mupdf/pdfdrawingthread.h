#pragma once

#include <QImage>
#include <QList>
#include <QSize>

#include <mupdf/fitz.h>

#include <condition_variable>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// A document whose pages the drawing thread draws. It is handed to the
// thread before it is opened, and only that thread ever calls it: it makes
// its MuPDF context there, in open, uses it there, and releases it there
// (the thread drops what a renderer let go of), so that a context, which
// has no locks, is never used by two threads, and no document is shared.
class PdfPageSource
{
public:
    struct Opened
    {
        // The pages that exist (0 when the document cannot be shown) and
        // the size of the rows of the page list.
        int pageCount = 0;
        QSize pageSize;
    };

    virtual ~PdfPageSource() = default;
    // Opens the document, before any of its pages is drawn.
    virtual Opened open() = 0;
    // Page n, or a null image when it is not drawn. Another thread sets
    // cookie->abort when the drawing is to stop; refusals are logged here.
    virtual QImage drawPage(int n, fz_cookie *cookie) = 0;
    // Page n was stopped for its drawing time.
    virtual void ranOutOfTime(int n) = 0;
};

// The pages one renderer wants from one document (see PdfDrawingThread).
struct PdfDrawQueue;

// The one thread of the program that draws PDF pages, one page at a time for
// every renderer in turn, and a second one that watches the CPU time of the
// page being drawn. A page stops once its drawing has taken
// kMaxPageDrawCpu of that thread's CPU time (a busy machine does not make a
// page slower by that clock) and is then not shown; asked for again, it is
// drawn again, once (see PdfPageSource::ranOutOfTime). Callable from any
// thread; a queue's answers are handed to its delivery on the drawing
// thread, which must only post them on.
//
// The threads are never joined, and their object is never destroyed: a
// program that ends while a page draws does not wait for the page (what the
// drawing holds is the process's, and goes with it).
class PdfDrawingThread
{
public:
    using Delivery = std::function<void(int page, const QImage &image)>;
    using OpenDelivery = std::function<void(const PdfPageSource::Opened &opened)>;

    static PdfDrawingThread &instance();

    // The source is opened on the drawing thread first, and what it found
    // handed to opened there, before any page is drawn.
    std::shared_ptr<PdfDrawQueue> add(std::shared_ptr<PdfPageSource> source, OpenDelivery opened,
                                      Delivery delivery);
    // The pages to draw, in this order, in place of those asked for before;
    // a page being drawn that is no longer among them is stopped.
    void want(const std::shared_ptr<PdfDrawQueue> &queue, const QList<int> &pages);
    // Stops the queue's drawing: nothing is delivered once this returns. The
    // document is handed to the drawing thread, which releases it (it made
    // its context) once it is done with any page of it in hand; this call
    // never waits for that.
    void remove(const std::shared_ptr<PdfDrawQueue> &queue);

    PdfDrawingThread(const PdfDrawingThread &) = delete;
    PdfDrawingThread &operator=(const PdfDrawingThread &) = delete;

private:
    PdfDrawingThread();
    ~PdfDrawingThread() = delete;
    void draw();
    void watch();
    std::shared_ptr<PdfDrawQueue> nextQueue();

    std::mutex m_mutex;
    std::condition_variable m_work;
    std::condition_variable m_watchWake;
    std::vector<std::shared_ptr<PdfDrawQueue>> m_queues;
    size_t m_nextQueue = 0;
    // Documents let go of, for the drawing thread to release.
    std::vector<std::shared_ptr<PdfPageSource>> m_released;

    // The page being drawn; the watcher reads the drawing thread's CPU clock.
    PdfDrawQueue *m_current = nullptr;
    int m_currentPage = -1;
    quint64 m_drawId = 0;
    bool m_timedOut = false;
    clockid_t m_drawClock = CLOCK_THREAD_CPUTIME_ID;
    timespec m_drawStart = {};
    fz_cookie m_cookie = {};

    std::thread m_drawer;
    std::thread m_watcher;
};
