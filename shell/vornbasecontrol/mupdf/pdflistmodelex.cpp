/*
 * Serves page images for a sliding window of rows and has the parser supply those it lacks.
 * Opening empties the model; the parser's opened signal then brings the row count and the first
 * request, loadRange moves the window, and each pageReady fills one row.
 */
#include "mupdf/pdflistmodelex.h"

#include "mupdf/pdfparsingex.h"

namespace {

constexpr int kImageRole = Qt::UserRole;
constexpr int kPageSizeRole = Qt::UserRole + 1;
constexpr int kPageFailedRole = Qt::UserRole + 2;
constexpr int kPagesAfterOpen = 2;

} // namespace

PdfListModelEx::PdfListModelEx(QObject *parent)
    : QAbstractListModel(parent)
    , m_parser(new PdfParsingEx(this))
{
    connect(m_parser, &PdfParsingEx::pageReady, this, &PdfListModelEx::pageReady);
    connect(m_parser, &PdfParsingEx::opened, this, &PdfListModelEx::parserOpened);
}

void PdfListModelEx::open(const QString &path)
{
    beginResetModel();
    m_rowCount = 0;
    m_window.clear();
    m_windowFirst = m_windowLast = 0;
    m_parser->open(path);
    endResetModel();
}

void PdfListModelEx::parserOpened(int pageCount)
{
    beginResetModel();
    m_rowCount = pageCount;
    // Cleared first, so fillWindow finds no image to carry over; the row count is set before it
    // too, as it bounds the window.
    m_window.clear();
    fillWindow(0, kPagesAfterOpen);
    endResetModel();
    emit opened(pageCount);
}

void PdfListModelEx::clear()
{
    beginResetModel();
    m_rowCount = 0;
    m_window.clear();
    m_windowFirst = m_windowLast = 0;
    m_parser->close();
    endResetModel();
}

void PdfListModelEx::loadRange(int first, int count)
{
    beginResetModel();
    fillWindow(first, count);
    endResetModel();
}

void PdfListModelEx::fillWindow(int first, int count)
{
    const QMap<int, QImage> previous = m_window;
    m_window.clear();
    m_windowFirst = qMax(first, 0);
    // The outer qMax keeps the range from running backwards. With 10 rows, first -2 and count 5
    // give rows 0 to 2; first 12 gives an empty window at 12.
    m_windowLast = qMax(m_windowFirst, qMin(m_rowCount, first + count));
    QList<int> missing;
    for (int i = m_windowFirst; i < m_windowLast; ++i) {
        const auto kept = previous.constFind(i);
        if (kept != previous.constEnd())
            m_window.insert(i, *kept);
        else
            missing << i;
    }
    // Also when nothing is missing: pages asked for earlier and not yet
    // drawn are no longer wanted.
    m_parser->requestPages(missing);
}

void PdfListModelEx::pageReady(int n, const QImage &image)
{
    // A page may arrive after the window has moved on; storing it would keep an image outside the
    // window. A refused page counts as contained, its null image being the entry.
    if (n < m_windowFirst || n >= m_windowLast || m_window.contains(n))
        return;
    m_window.insert(n, image);
    const QModelIndex row = index(n, 0);
    emit dataChanged(row, row, {kImageRole, kPageFailedRole});
}

QSize PdfListModelEx::pageSize() const
{
    return m_parser->pageSize();
}

int PdfListModelEx::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rowCount;
}

QVariant PdfListModelEx::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rowCount)
        return {};
    if (role == kImageRole)
        return m_window.value(index.row());
    if (role == kPageSizeRole)
        return m_parser->pageSize();
    if (role == kPageFailedRole) {
        const auto loaded = m_window.constFind(index.row());
        // A row still waiting has no entry, so it is not reported as failed; only an arrived null
        // image is.
        return loaded != m_window.constEnd() && loaded->isNull();
    }
    return {};
}
