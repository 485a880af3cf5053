#include "mupdf/pdfparsingex.h"

#include "mupdf/pdfdrawguard.h"
#include "mupdf/pdfdrawingthread.h"

#include <QDebug>
#include <QFile>
#include <QRect>
#include <QHash>
#include <QSet>

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <unordered_set>
#include <utility>
#include <vector>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

constexpr auto kStoreLimitBytes = 16000000;
// What MuPDF itself may hold at once for one document: its store, fonts,
// and the images a page draws, decoded (the page image is ours and not
// counted). A report page's pictures are decoded at the size they are drawn
// and take a few megabytes; a JBIG2 image can only be decoded whole, and a
// few hundred bytes of one may declare 65535 x 65535 pixels, half a
// gigabyte before it is drawn. An allocation past this fails, and MuPDF
// gives up on that image or page.
constexpr size_t kMaxEngineBytes = size_t(96) << 20;
constexpr auto kOpenZoom = 1.5f;
constexpr auto kOpenRotationDegrees = 0.0f;
// A page image holds at most this many pixels (32 MiB at 4 bytes a pixel); a
// larger page is drawn whole at a smaller zoom that fits. An A4 page at the
// open zoom is about 1.1 million pixels, so reports are drawn as they are;
// a few hundred bytes of PDF can declare a page of a quarter of a billion.
constexpr qint64 kMaxPagePixels = 8LL * 1024 * 1024;
// A page drawn that long on one side, even within the pixel limit, is a
// sliver no one reads: it is refused rather than drawn.
constexpr qint64 kMaxPageSide = 16384;
// Page bounds beyond this are no page at all (MuPDF clamps absurd bounds to
// the int range).
constexpr qint64 kMaxCoordinate = qint64(1) << 28;
// A file's page count is its own claim. Past this many pages a document is
// no report a reader scrolls through, and a page tree that shares its nodes
// can name billions of pages in a few hundred bytes.
constexpr int kMaxPageCount = 100000;
// MuPDF finds page n by walking down the page tree from its root, reading
// the kids of each node on the way, and the search for the last page that
// exists does so a few dozen times: a chain of 100,000 nodes, 9 MB of file,
// took half a minute. A tree of kMaxPageCount pages is 17 levels deep with
// two kids a node, and producers write 5 or 6 levels at most; a document
// whose tree goes deeper than this is refused before MuPDF walks it.
constexpr int kMaxPageTreeDepth = 32;
// The kids read in that check, each node once however often the tree names
// it: a tree of kMaxPageCount pages names each page once and has fewer
// inner nodes than pages. A tree with more is refused too.
constexpr int kMaxPageTreeNodes = 2 * kMaxPageCount;
// A page stopped for its drawing time this many times is not drawn again
// until the document is opened again: it would only cost the limit again.
constexpr int kMaxPageTimeOuts = 2;
// The rows of the page list take the size of the first page that has one
// among the first few, else that of an A4 page.
constexpr int kPagesTriedForSize = 8;
constexpr float kFallbackPageWidthPt = 595.0f; // A4
constexpr float kFallbackPageHeightPt = 842.0f;

// Pages are drawn onto opaque white paper and stay opaque, so the image can
// take the layout of an opaque window's back buffer (RGB32), which QPainter
// copies without blending. MuPDF writes 4 bytes a pixel only with an alpha
// byte, which is 0xff everywhere here. In memory RGB32 is B, G, R, 0xff on a
// little-endian machine; on a big-endian one R, G, B, 0xff is RGBX8888.
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
constexpr auto kPageFormat = QImage::Format_RGB32;
fz_colorspace *pageColorspace(fz_context *ctx)
{
    return fz_device_bgr(ctx);
}
#else
constexpr auto kPageFormat = QImage::Format_RGBX8888;
fz_colorspace *pageColorspace(fz_context *ctx)
{
    return fz_device_rgb(ctx);
}
#endif

#ifdef Q_OS_LINUX
struct Mapping
{
    void *address;
    size_t length;
};

void unmapImage(void *info)
{
    auto *mapping = static_cast<Mapping *>(info);
    munmap(mapping->address, mapping->length);
    delete mapping;
}

constexpr size_t kHugePage = size_t(2) << 20;

// Anonymous memory for length bytes that starts on a 2 MiB boundary, so that
// the kernel can back its whole 2 MiB stretches with huge pages (the short
// tail gets small ones). A page image is several megabytes that MuPDF writes
// in full at once; in 4 KiB pages the faults alone cost more than drawing a
// simple page.
Mapping mapHugeAligned(size_t length)
{
    const size_t small = size_t(sysconf(_SC_PAGESIZE));
    const size_t rounded = (length + small - 1) & ~(small - 1);
    void *raw = mmap(nullptr, rounded + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return {nullptr, 0};
    const auto start = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = (start + kHugePage - 1) & ~uintptr_t(kHugePage - 1);
    if (aligned > start)
        munmap(raw, aligned - start);
    const uintptr_t end = start + rounded + kHugePage;
    if (end > aligned + rounded)
        munmap(reinterpret_cast<void *>(aligned + rounded), end - (aligned + rounded));
    auto *memory = reinterpret_cast<void *>(aligned);
#ifdef MADV_HUGEPAGE
    madvise(memory, rounded, MADV_HUGEPAGE);
#endif
    // Take every page now in one call where the kernel can (5.14 and later);
    // elsewhere the pages come on first write, which is slower but correct.
#ifndef MADV_POPULATE_WRITE
    constexpr int MADV_POPULATE_WRITE = 23;
#endif
    madvise(memory, rounded, MADV_POPULATE_WRITE);
    return {memory, rounded};
}
#endif

QImage newPageImage(const QSize &size)
{
#ifdef Q_OS_LINUX
    const size_t bytesPerLine = size_t(size.width()) * 4;
    const Mapping memory = mapHugeAligned(bytesPerLine * size_t(size.height()));
    if (!memory.address)
        return {};
    auto *mapping = new Mapping(memory);
    QImage image(static_cast<uchar *>(memory.address), size.width(), size.height(), int(bytesPerLine), kPageFormat,
                 unmapImage, mapping);
    if (image.isNull())
        unmapImage(mapping);
    return image;
#else
    return QImage(size, kPageFormat);
#endif
}

struct PdfEngineBudget
{
    size_t used = 0;
    bool refused = false;
};

// MuPDF's allocations, counted against kMaxEngineBytes. Each block carries
// its size in front of it, at the alignment malloc gives.
struct alignas(std::max_align_t) BlockHead
{
    size_t size;
};

void *budgetMalloc(void *user, size_t size)
{
    auto *budget = static_cast<PdfEngineBudget *>(user);
    if (size > kMaxEngineBytes || budget->used + size > kMaxEngineBytes) {
        budget->refused = true;
        return nullptr;
    }
    auto *head = static_cast<BlockHead *>(std::malloc(sizeof(BlockHead) + size));
    if (!head)
        return nullptr;
    head->size = size;
    budget->used += size;
    return head + 1;
}

void budgetFree(void *user, void *block)
{
    if (!block)
        return;
    auto *budget = static_cast<PdfEngineBudget *>(user);
    auto *head = static_cast<BlockHead *>(block) - 1;
    budget->used -= head->size;
    std::free(head);
}

void *budgetRealloc(void *user, void *block, size_t size)
{
    if (!block)
        return budgetMalloc(user, size);
    if (size == 0) {
        budgetFree(user, block);
        return nullptr;
    }
    auto *budget = static_cast<PdfEngineBudget *>(user);
    auto *head = static_cast<BlockHead *>(block) - 1;
    const size_t old = head->size;
    if (size > kMaxEngineBytes || budget->used - old + size > kMaxEngineBytes) {
        budget->refused = true;
        return nullptr;
    }
    auto *grown = static_cast<BlockHead *>(std::realloc(head, sizeof(BlockHead) + size));
    if (!grown)
        return nullptr;
    grown->size = size;
    budget->used = budget->used - old + size;
    return grown + 1;
}

fz_matrix pageMatrix(float zoom, float rotation)
{
    return fz_pre_rotate(fz_scale(zoom, zoom), rotation);
}

} // namespace

// What MuPDF's allocations for one document hold now, and whether one was
// refused for going past kMaxEngineBytes.
struct PdfEngineMemory
{
    PdfEngineBudget budget;
    fz_alloc_context allocator = {&budget, budgetMalloc, budgetRealloc, budgetFree};
};

// One document. It is made on the renderer's thread, and opened, counted,
// measured, drawn and released on the drawing thread (pdfdrawingthread.h),
// the only one to touch its MuPDF context.
class PdfDocument : public PdfPageSource
{
public:
    explicit PdfDocument(QString path)
        : m_path(std::move(path))
    {
    }
    ~PdfDocument() override;
    PdfDocument(const PdfDocument &) = delete;
    PdfDocument &operator=(const PdfDocument &) = delete;

    Opened open() override;
    QImage drawPage(int n, fz_cookie *cookie) override;
    void ranOutOfTime(int n) override;

private:
    void openFile();
    // Whether the page tree stays within kMaxPageTreeDepth and
    // kMaxPageTreeNodes (a document of another format has none).
    bool pageTreeBounded();
    // The size of the rows of the page list: that of the first page among
    // the first few that has a usable one, else that of an A4 page.
    QSize rowSize();
    bool pageLoads(int n);
    int pagesThatExist(int claimed);
    // Pixel box of page n at the current zoom and rotation, or at the
    // smaller zoom (given in zoom when set) at which a large page's image
    // stays within the pixel limit; 0 x 0 when the page cannot be loaded or
    // its size is unusable (empty or absurd). With loaded set, the caller
    // gets the loaded page (and must drop it) or null.
    QRect pageBox(int n, fz_page **loaded, float *zoom = nullptr);

    // MuPDF's allocator for the context, counting what it holds; it outlives
    // the context.
    PdfEngineMemory m_memory;
    QString m_path;
    fz_context *m_ctx = nullptr;
    fz_document *m_doc = nullptr;
    int m_pageCount = 0;
    float m_zoom = kOpenZoom;
    float m_rotation = kOpenRotationDegrees;
    // The page drawn last, for an immediate repeat request.
    int m_cachedPage = -1;
    QImage m_cachedImage;
    // Pages refused for what they draw: drawn again they would be refused
    // again, so they are not, while the document is open. A page stopped
    // for its time is kept here once it was stopped kMaxPageTimeOuts times.
    QSet<int> m_refusedPages;
    QHash<int, int> m_timeOuts;
    // Whether the page drawn last was stopped while its Type 3 glyphs ran.
    bool m_stoppedInGlyph = false;
    PdfMeasuredFonts m_type3Fonts;
};

PdfDocument::~PdfDocument()
{
    if (m_ctx) {
        fz_drop_document(m_ctx, m_doc);
        fz_drop_context(m_ctx);
    }
}

PdfPageSource::Opened PdfDocument::open()
{
    openFile();
    Opened opened;
    opened.pageCount = m_pageCount;
    if (m_pageCount > 0)
        opened.pageSize = rowSize();
    return opened;
}

void PdfDocument::ranOutOfTime(int n)
{
    // A page whose time went into running the content of its glyphs, within
    // one text, draws too much for what it shows, however busy the machine.
    if (m_stoppedInGlyph) {
        qDebug() << "page" << n << "ran out of its time within its Type 3 glyphs;"
                 << "it is not drawn again until the document is opened again";
        m_refusedPages.insert(n);
        return;
    }
    if (++m_timeOuts[n] < kMaxPageTimeOuts) {
        qDebug() << "page" << n << "is drawn again when next asked for";
        return;
    }
    qDebug() << "page" << n << "ran out of its time" << kMaxPageTimeOuts
             << "times; it is not drawn again until the document is opened again";
    m_refusedPages.insert(n);
}

bool PdfDocument::pageTreeBounded()
{
    pdf_document *pdf = pdf_specifics(m_ctx, m_doc);
    if (!pdf)
        return true;
    volatile bool bounded = true;
    std::vector<std::pair<pdf_obj *, int>> nodes;
    std::unordered_set<int> seen;
    auto *const pending = &nodes;
    auto *const seenNodes = &seen;
    fz_try(m_ctx)
    {
        pdf_obj *root = pdf_dict_getp(m_ctx, pdf_trailer(m_ctx, pdf), "Root/Pages");
        if (root)
            pending->emplace_back(root, 1);
        if (pdf_is_indirect(m_ctx, root))
            seenNodes->insert(pdf_to_num(m_ctx, root));
        int visited = 0;
        while (!pending->empty() && bounded) {
            const auto [node, depth] = pending->back();
            pending->pop_back();
            if (depth > kMaxPageTreeDepth) {
                qDebug() << "cannot open document: its page tree is more than" << kMaxPageTreeDepth << "levels deep";
                bounded = false;
                break;
            }
            pdf_obj *kids = pdf_dict_get(m_ctx, node, PDF_NAME(Kids));
            const int count = pdf_array_len(m_ctx, kids);
            for (int i = 0; i < count && bounded; ++i) {
                if (++visited > kMaxPageTreeNodes) {
                    qDebug() << "cannot open document: its page tree has more than" << kMaxPageTreeNodes << "nodes";
                    bounded = false;
                    break;
                }
                pdf_obj *kid = pdf_array_get(m_ctx, kids, i);
                pdf_obj *type = pdf_dict_get(m_ctx, kid, PDF_NAME(Type));
                const bool inner = type ? pdf_name_eq(m_ctx, type, PDF_NAME(Pages))
                                        : pdf_is_array(m_ctx, pdf_dict_get(m_ctx, kid, PDF_NAME(Kids)));
                if (!inner)
                    continue;
                // A node named twice, or leading back up, is walked once;
                // MuPDF meets such a tree as it is.
                if (pdf_is_indirect(m_ctx, kid) && !seenNodes->insert(pdf_to_num(m_ctx, kid)).second)
                    continue;
                pending->emplace_back(kid, depth + 1);
            }
        }
    }
    fz_catch(m_ctx)
    {
        // A tree MuPDF cannot read is its own to fail on, page by page.
    }
    return bounded;
}

void PdfDocument::openFile()
{
    // The native encoding, so that any file name the system can hold opens.
    const QByteArray path = QFile::encodeName(m_path);

    m_ctx = fz_new_context(&m_memory.allocator, nullptr, kStoreLimitBytes);
    if (!m_ctx) {
        qDebug() << "cannot create mupdf context";
        return;
    }

    volatile bool failed = false;
    fz_try(m_ctx)
        fz_register_document_handlers(m_ctx);
    fz_catch(m_ctx)
        failed = true;
    if (failed) {
        qDebug() << "cannot register document handlers:" << fz_caught_message(m_ctx);
        fz_drop_context(m_ctx);
        m_ctx = nullptr;
        return;
    }

    fz_document *doc = nullptr;
    fz_var(doc);
    fz_try(m_ctx)
    {
        doc = fz_open_document(m_ctx, path.constData());
        // A document locked by a user password has no pages we could show.
        if (doc && fz_needs_password(m_ctx, doc))
            fz_throw(m_ctx, FZ_ERROR_GENERIC, "document is encrypted and needs a password");
    }
    fz_catch(m_ctx)
        failed = true;
    if (failed || !doc) {
        qDebug() << "cannot open document:" << (failed ? fz_caught_message(m_ctx) : "unknown format");
        fz_drop_document(m_ctx, doc);
        fz_drop_context(m_ctx);
        m_ctx = nullptr;
        return;
    }
    m_doc = doc;
    if (!pageTreeBounded()) {
        fz_drop_document(m_ctx, m_doc);
        fz_drop_context(m_ctx);
        m_doc = nullptr;
        m_ctx = nullptr;
        return;
    }

    int count = 0;
    fz_var(count);
    fz_try(m_ctx)
        count = fz_count_pages(m_ctx, m_doc);
    fz_catch(m_ctx)
        failed = true;
    if (failed || count < 0) {
        qDebug() << "cannot count number of pages:" << (failed ? fz_caught_message(m_ctx) : "negative count");
        fz_drop_document(m_ctx, m_doc);
        fz_drop_context(m_ctx);
        m_doc = nullptr;
        m_ctx = nullptr;
        return;
    }
    m_pageCount = pagesThatExist(count);
    qDebug() << "page_count: " << m_pageCount << "of" << count << "claimed";
}

QSize PdfDocument::rowSize()
{
    // The rows of the page list are laid out from this size alone; the page
    // bounds give it without drawing the page. A first page without a usable
    // size must not collapse every row to nothing.
    QSize size;
    for (int n = 0; n < qMin(m_pageCount, kPagesTriedForSize) && size.isEmpty(); ++n)
        size = pageBox(n, nullptr).size();
    if (size.isEmpty())
        size = QSize(qRound(kFallbackPageWidthPt * m_zoom), qRound(kFallbackPageHeightPt * m_zoom));
    return size;
}

bool PdfDocument::pageLoads(int n)
{
    fz_page *page = nullptr;
    volatile bool failed = false;
    fz_var(page);
    fz_try(m_ctx)
        page = fz_load_page(m_ctx, m_doc, n);
    fz_catch(m_ctx)
        failed = true;
    fz_drop_page(m_ctx, page);
    return !failed && page;
}

// The pages of a file are 0 .. n-1; the last one that loads, found by
// halving, tells n in a few dozen loads whatever the file claims. A sound
// file pays one extra page load.
int PdfDocument::pagesThatExist(int claimed)
{
    const int limit = qMin(claimed, kMaxPageCount);
    if (limit <= 0 || pageLoads(limit - 1))
        return qMax(limit, 0);
    int loads = -1; // the last index known to load (none yet)
    int fails = limit - 1;
    while (fails - loads > 1) {
        const int middle = loads + (fails - loads) / 2;
        if (pageLoads(middle))
            loads = middle;
        else
            fails = middle;
    }
    return loads + 1;
}

QRect PdfDocument::pageBox(int n, fz_page **loaded, float *zoom)
{
    fz_page *page = nullptr;
    fz_irect box = fz_empty_irect;
    fz_rect bounds = fz_empty_rect;
    volatile bool failed = false;
    fz_var(page);
    fz_var(box);
    fz_var(bounds);
    fz_try(m_ctx)
    {
        page = fz_load_page(m_ctx, m_doc, n);
        bounds = fz_bound_page(m_ctx, page);
        box = fz_round_rect(fz_transform_rect(bounds, pageMatrix(m_zoom, m_rotation)));
    }
    fz_catch(m_ctx)
        failed = true;
    if (failed) {
        qDebug() << "cannot load page:" << n << fz_caught_message(m_ctx);
        fz_drop_page(m_ctx, page);
        return QRect(0, 0, 0, 0);
    }
    if (loaded)
        *loaded = page;
    else
        fz_drop_page(m_ctx, page);
    // MuPDF clamps a box from absurd page bounds to the whole int range;
    // such a page has no usable size (and its width would overflow an int).
    const auto reasonable = [](qint64 v) { return v > -kMaxCoordinate && v < kMaxCoordinate; };
    if (!reasonable(box.x0) || !reasonable(box.y0) || !reasonable(box.x1) || !reasonable(box.y1))
        return QRect(0, 0, 0, 0);
    qint64 width = qint64(box.x1) - box.x0;
    qint64 height = qint64(box.y1) - box.y0;
    if (width <= 0 || height <= 0)
        return QRect(0, 0, 0, 0);
    float pageZoom = m_zoom;
    if (width * height > kMaxPagePixels) {
        // The whole page at a zoom whose image fits; rounding out may add a
        // pixel a side, so aim a little below the limit.
        const double shrink = std::sqrt(double(kMaxPagePixels) / (double(width) * double(height))) * 0.99;
        pageZoom = float(m_zoom * shrink);
        box = fz_round_rect(fz_transform_rect(bounds, pageMatrix(pageZoom, m_rotation)));
        width = qint64(box.x1) - box.x0;
        height = qint64(box.y1) - box.y0;
        if (width <= 0 || height <= 0 || width * height > kMaxPagePixels)
            return QRect(0, 0, 0, 0);
    }
    if (width > kMaxPageSide || height > kMaxPageSide)
        return QRect(0, 0, 0, 0);
    if (zoom)
        *zoom = pageZoom;
    return QRect(box.x0, box.y0, int(width), int(height));
}

QImage PdfDocument::drawPage(int n, fz_cookie *cookie)
{
    if (n == m_cachedPage)
        return m_cachedImage;
    m_cachedPage = -1;
    m_cachedImage = QImage();
    m_stoppedInGlyph = false;
    if (n < 0 || n >= m_pageCount || !m_doc || !m_ctx || m_refusedPages.contains(n))
        return {};

    // A page that cannot be drawn costs only its own image: the document stays
    // open and every other page still renders.
    fz_page *page = nullptr;
    float zoom = m_zoom;
    const QRect box = pageBox(n, &page, &zoom);
    if (!page) {
        qDebug() << "cannot render page: %s\n" << "page" << n << "cannot be loaded";
        return {};
    }
    if (box.isEmpty()) {
        qDebug() << "cannot render page: %s\n" << "page" << n << "has an unusable size" << box.size();
        fz_drop_page(m_ctx, page);
        return {};
    }

    // MuPDF draws straight into the image's own memory; its rows are exactly
    // width * 4 bytes.
    QImage image = newPageImage(box.size());
    if (image.isNull() || image.bytesPerLine() != box.width() * 4) {
        qDebug() << "cannot render page: %s\n" << "no memory for page" << n << box.size();
        fz_drop_page(m_ctx, page);
        return {};
    }
    const fz_irect target = {box.left(), box.top(), box.left() + box.width(), box.top() + box.height()};
    const fz_matrix matrix = pageMatrix(zoom, m_rotation);

    // The page's content goes to the draw device through the guard, which
    // refuses the commands that could not be stopped once begun.
    PdfDrawGuard guard;
    guard.cookie = cookie;
    guard.toPixels = matrix;
    guard.pixels = fz_rect_from_irect(target);
    PdfDrawGuard *const guarded = &guard;
    fz_pixmap *pix = nullptr;
    fz_device *dev = nullptr;
    fz_device *guardDevice = nullptr;
    volatile bool failed = false;
    m_memory.budget.refused = false;
    const PdfGlyphRuns glyphRuns(m_ctx, page, guarded, &m_type3Fonts);
    fz_var(pix);
    fz_var(dev);
    fz_var(guardDevice);
    fz_try(m_ctx)
    {
        pix = fz_new_pixmap_with_bbox_and_data(m_ctx, pageColorspace(m_ctx), target, nullptr, 1, image.bits());
        // Opaque white paper under the page, as a viewer shows it.
        fz_clear_pixmap_with_value(m_ctx, pix, 0xff);
        dev = fz_new_draw_device(m_ctx, matrix, pix);
        guarded->target = dev;
        guardDevice = newPdfDrawGuardDevice(m_ctx, guarded);
        if (!guarded->refusal.empty())
            fz_throw(m_ctx, FZ_ERROR_ABORT, "page too costly to draw");
        fz_run_page(m_ctx, page, guardDevice, fz_identity, cookie);
        fz_close_device(m_ctx, dev);
    }
    fz_always(m_ctx)
    {
        fz_drop_device(m_ctx, guardDevice);
        fz_drop_device(m_ctx, dev);
        fz_drop_pixmap(m_ctx, pix);
        fz_drop_page(m_ctx, page);
    }
    fz_catch(m_ctx)
        failed = true;
    m_stoppedInGlyph = guard.stoppedInGlyph;
    // The guard stops a page it refuses, or one the cookie stops, with
    // MuPDF's abort: that is the refusal or the stop, told below.
    if (failed && guard.refusal.empty() && !cookie->abort) {
        qDebug() << "cannot render page: %s\n" << fz_caught_message(m_ctx);
        return {};
    }
    // MuPDF goes on past an image it could not decode, and stops quietly
    // when the cookie says so; either way the page is not what the file
    // draws, and is refused rather than shown half drawn.
    if (!guard.refusal.empty()) {
        qDebug() << "cannot render page:" << n << "draws" << guard.refusal.c_str();
        m_refusedPages.insert(n);
        return {};
    }
    if (m_memory.budget.refused) {
        qDebug() << "cannot render page:" << n << "draws more than" << (kMaxEngineBytes >> 20) << "MiB of images";
        m_refusedPages.insert(n);
        return {};
    }
    // Stopped for its time (which the drawing thread reports) or because the
    // page is no longer wanted: neither says the page is bad.
    if (cookie->abort)
        return {};

    m_cachedPage = n;
    m_cachedImage = image;
    return image;
}

PdfParsingEx::PdfParsingEx(QObject *parent)
    : QObject(parent)
{
}

PdfParsingEx::~PdfParsingEx()
{
    close();
}

void PdfParsingEx::open(const QString &path)
{
    close();
    const quint64 generation = m_generation;
    // Both called on the drawing thread while this object is there to
    // receive them: close() takes the queue away first.
    m_queue = PdfDrawingThread::instance().add(
        std::make_shared<PdfDocument>(path),
        [this, generation](const PdfPageSource::Opened &opened) {
            QMetaObject::invokeMethod(
                this, [this, generation, opened] { openDone(generation, opened.pageCount, opened.pageSize); },
                Qt::QueuedConnection);
        },
        [this, generation](int n, const QImage &image) {
            QMetaObject::invokeMethod(
                this, [this, generation, n, image] { deliver(generation, n, image); }, Qt::QueuedConnection);
        });
}

void PdfParsingEx::openDone(quint64 generation, int pageCount, const QSize &pageSize)
{
    if (generation != m_generation)
        return;
    m_pageCount = pageCount;
    m_pageSize = pageCount > 0 ? pageSize : QSize();
    if (pageCount == 0 && m_queue) {
        PdfDrawingThread::instance().remove(m_queue);
        m_queue.reset();
    }
    emit opened(m_pageCount);
}

void PdfParsingEx::close()
{
    if (m_queue) {
        PdfDrawingThread::instance().remove(m_queue);
        m_queue.reset();
    }
    ++m_generation;
    m_pageCount = 0;
    m_pageSize = QSize();
}

void PdfParsingEx::requestPages(const QList<int> &pages)
{
    QList<int> drawn;
    for (const int n : pages) {
        if (m_queue && n >= 0 && n < m_pageCount) {
            drawn << n;
        } else {
            const quint64 generation = m_generation;
            QMetaObject::invokeMethod(
                this, [this, generation, n] { deliver(generation, n, QImage()); }, Qt::QueuedConnection);
        }
    }
    if (m_queue)
        PdfDrawingThread::instance().want(m_queue, drawn);
}

void PdfParsingEx::deliver(quint64 generation, int n, const QImage &image)
{
    if (generation == m_generation)
        emit pageReady(n, image);
}
