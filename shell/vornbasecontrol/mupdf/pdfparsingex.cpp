#include "mupdf/pdfparsingex.h"

#include <QDebug>
#include <QFile>

#include <mupdf/fitz.h>

namespace {

constexpr auto kStoreLimitBytes = 16000000;
constexpr auto kOpenZoom = 1.5f;
constexpr auto kOpenRotationDegrees = 0.0f;

} // namespace

PdfParsingEx::PdfParsingEx(QObject *parent)
    : QObject(parent)
{
}

PdfParsingEx::~PdfParsingEx()
{
    releaseDocument();
}

void PdfParsingEx::open(const QString &path)
{
    close();
    m_filePath = path;
    initPdf();
    if (m_pageCount != 0)
        m_pageSize = getPage(0).size();
}

void PdfParsingEx::close()
{
    m_pageCache.clear();
    releaseDocument();
    m_pageCount = 0;
    m_pageSize = QSize();
}

void PdfParsingEx::releaseDocument()
{
    if (m_doc && m_ctx) {
        fz_drop_document(m_ctx, m_doc);
        fz_drop_context(m_ctx);
        m_doc = nullptr;
        m_ctx = nullptr;
    }
}

void PdfParsingEx::initPdf()
{
    // The native encoding, so that any file name the system can hold opens.
    const QByteArray path = QFile::encodeName(m_filePath);
    m_zoom = kOpenZoom;
    m_rotation = kOpenRotationDegrees;

    m_ctx = fz_new_context(nullptr, nullptr, kStoreLimitBytes);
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
    m_pageCount = count;
    qDebug() << "page_count: " << m_pageCount;
}

QImage PdfParsingEx::getPage(int n)
{
    const auto cached = m_pageCache.constFind(n);
    if (cached != m_pageCache.constEnd())
        return *cached;

    m_pageCache.clear();
    QImage result;
    if (n < 0 || n >= m_pageCount || !m_doc || !m_ctx)
        return result;

    const fz_matrix matrix = fz_pre_rotate(fz_scale(m_zoom, m_zoom), m_rotation);
    fz_pixmap *pix = nullptr;
    volatile bool failed = false;
    fz_var(pix);
    fz_try(m_ctx)
        pix = fz_new_pixmap_from_page_number(m_ctx, m_doc, n, matrix, fz_device_rgb(m_ctx), 0);
    fz_catch(m_ctx)
        failed = true;
    if (failed || !pix) {
        qDebug() << "cannot render page: %s\n" << (failed ? fz_caught_message(m_ctx) : "no pixmap");
        releaseDocument();
        return result;
    }

    // Rendered without alpha onto white, then widened to opaque RGBA.
    const int width = fz_pixmap_width(m_ctx, pix);
    const int height = fz_pixmap_height(m_ctx, pix);
    const int stride = int(fz_pixmap_stride(m_ctx, pix));
    const int components = fz_pixmap_components(m_ctx, pix);
    if (components == 3) {
        const QImage view(fz_pixmap_samples(m_ctx, pix), width, height, stride, QImage::Format_RGB888);
        result = view.convertToFormat(QImage::Format_RGBA8888);
    } else if (components == 4) {
        const QImage view(fz_pixmap_samples(m_ctx, pix), width, height, stride, QImage::Format_RGBA8888);
        result = view.copy();
    }
    fz_drop_pixmap(m_ctx, pix);

    m_pageCache.insert(n, result);
    return result;
}
