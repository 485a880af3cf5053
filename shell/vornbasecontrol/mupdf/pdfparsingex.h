#pragma once

#include "vornbasecontrol_global.h"

#include <QImage>
#include <QMap>
#include <QSet>
#include <QObject>
#include <QSize>
#include <QString>

#include <QRect>

#include <memory>

struct fz_context;
struct fz_document;
struct fz_page;
struct PdfEngineMemory;

// Renders the pages of one PDF file into opaque 32-bit images (RGB32, the
// layout of a window's back buffer, so painting is a copy) at a fixed zoom and keeps
// the page rendered last. GUI thread only: the MuPDF context is this object's
// alone and has no locks. What MuPDF holds for the document is bounded, and
// a page that needs more, or draws longer than a second, is refused (a
// null page image) instead of holding the thread.
class VORNBASECONTROL_EXPORT PdfParsingEx : public QObject
{
    Q_OBJECT
public:
    explicit PdfParsingEx(QObject *parent = nullptr);
    ~PdfParsingEx() override;

    void open(const QString &path);
    void close();

    // A null image for a page out of range, when nothing is open, or when
    // that page cannot be rendered; the document stays open either way.
    QImage getPage(int n);

    // The pages that exist, however many the file claims (and at most a
    // fixed number).
    int pageCount() const { return m_pageCount; }
    QSize pageSize() const { return m_pageSize; }

private:
    void initPdf();
    void releaseDocument();
    bool pageLoads(int n);
    int pagesThatExist(int claimed);
    // Pixel box of page n at the current zoom and rotation, or at the
    // smaller zoom (given in zoom when set) at which a large page's image
    // stays within the pixel limit; 0 x 0 when the page cannot be loaded or
    // its size is unusable (empty or absurd). With loaded set, the caller
    // gets the loaded page (and must drop it) or null.
    QRect pageBox(int n, fz_page **loaded, float *zoom = nullptr);

    QMap<int, QImage> m_pageCache;
    // Pages refused for their images or their drawing time: not drawn again
    // while the document is open.
    QSet<int> m_refusedPages;
    QSize m_pageSize;
    int m_pageCount = 0;
    float m_zoom = 1.5f;
    float m_rotation = 0.0f;
    // MuPDF's allocator for the context, counting what it holds; it outlives
    // the context.
    std::unique_ptr<PdfEngineMemory> m_memory;
    fz_context *m_ctx = nullptr;
    fz_document *m_doc = nullptr;
    QString m_filePath;
};
