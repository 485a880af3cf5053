#pragma once

#include "vornbasecontrol_global.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QSize>
#include <QString>

#include <memory>

struct PdfDrawQueue;

// Renders the pages of one PDF file into opaque 32-bit images (RGB32, the
// layout of a window's back buffer, so painting is a copy) at a fixed zoom.
// The document is opened, its pages counted and its page size taken on the
// program's PDF drawing thread (pdfdrawingthread.h), and told back by
// opened; its pages are drawn there too and delivered back by pageReady, so
// that nothing a file holds keeps this thread waiting. The page drawn last is kept for an
// immediate repeat request. What MuPDF holds for the document is bounded, and
// a page that needs more, draws a command too costly to stop once begun, or
// draws for longer than a second of CPU time, is refused (a null page image)
// instead of holding the drawing thread; so is a document whose page tree
// is deeper or larger than a report's could be.
class VORNBASECONTROL_EXPORT PdfParsingEx : public QObject
{
    Q_OBJECT
public:
    explicit PdfParsingEx(QObject *parent = nullptr);
    ~PdfParsingEx() override;

    // Returns at once; opened tells when the page count and size are known.
    void open(const QString &path);
    void close();

    // Draws these pages, in this order, in place of any asked for before and
    // not yet drawn (a page being drawn that is not among them is stopped
    // and not answered). Each is answered once by pageReady, later, on this
    // object's thread: a null image for a page out of range, when nothing is
    // open, or when that page cannot be drawn; the document stays open
    // either way. A page
    // refused for its drawing time is drawn again when it is asked for again,
    // once; one refused for what it draws, a second time for its time, or
    // for a time spent running its Type 3 glyphs, stays refused (and is
    // answered at once) until the next open.
    void requestPages(const QList<int> &pages);

    // The pages that exist, however many the file claims (and at most a
    // fixed number); 0 until opened, and when the document cannot be shown.
    int pageCount() const { return m_pageCount; }
    QSize pageSize() const { return m_pageSize; }

signals:
    // The open asked for last is done: pageCount() and pageSize() tell what
    // it found (no pages when the document cannot be shown).
    void opened(int pageCount);
    void pageReady(int n, const QImage &image);

private:
    void openDone(quint64 generation, int pageCount, const QSize &pageSize);
    void deliver(quint64 generation, int n, const QImage &image);

    std::shared_ptr<PdfDrawQueue> m_queue;
    // Counts the opens and closes, so that a page of an earlier document
    // still on its way is not taken for one of this.
    quint64 m_generation = 0;
    QSize m_pageSize;
    int m_pageCount = 0;
};
