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
}

void PdfListModelEx::open(const QString &path)
{
    m_parser->open(path);
    beginResetModel();
    m_rowCount = m_parser->pageCount();
    fillWindow(0, kPagesAfterOpen);
    endResetModel();
}

void PdfListModelEx::clear()
{
    beginResetModel();
    m_rowCount = 0;
    m_window.clear();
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
    const int last = qMin(m_rowCount, first + count);
    for (int i = qMax(first, 0); i < last; ++i) {
        const auto kept = previous.constFind(i);
        m_window.insert(i, kept != previous.constEnd() ? *kept : m_parser->getPage(i));
    }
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
        return loaded != m_window.constEnd() && loaded->isNull();
    }
    return {};
}
