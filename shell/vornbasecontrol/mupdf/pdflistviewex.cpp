/*
 * Shows a document's pages as list rows and turns scroll bar movement into requests to the model
 * for a short window of pages, repeated only when the window's first page changes.
 */
#include "mupdf/pdflistviewex.h"

#include "mupdf/pdflistdelegateex.h"
#include "mupdf/pdflistmodelex.h"

#include <QDebug>
#include <QScrollBar>

namespace {

constexpr int kWheelStepPixels = 10;
constexpr int kWindowPages = 3;

} // namespace

PdfListViewEx::PdfListViewEx(QWidget *parent)
    : QListView(parent)
    , m_model(new PdfListModelEx(this))
    , m_delegate(new PdfListDelegateEx(this))
{
    setModel(m_model);
    setItemDelegate(m_delegate);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &PdfListViewEx::slotCurrentRangeChanged);
    connect(m_model, &PdfListModelEx::opened, this, &PdfListViewEx::opened);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::NoFocus);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
}

void PdfListViewEx::open(const QString &path)
{
    clear();
    m_model->open(path);
}

void PdfListViewEx::clear()
{
    m_model->clear();
    // No computed start is negative, so the next scroll change loads its window even if it begins
    // where the last one did.
    m_firstLoaded = -1;
}

void PdfListViewEx::closeEvent(QCloseEvent *event)
{
    Q_UNUSED(event)
    clear();
}

void PdfListViewEx::wheelEvent(QWheelEvent *event)
{
    if (verticalScrollBar()->singleStep() != kWheelStepPixels)
        verticalScrollBar()->setSingleStep(kWheelStepPixels);
    QListView::wheelEvent(event);
}

void PdfListViewEx::slotCurrentRangeChanged()
{
    const int h = m_model->pageSize().height();
    const int v = verticalScrollBar()->value();
    qDebug() << "pdfListView " << v;
    // Starts one page above the top edge: at height 1000, v = 3500 gives 3 - 1 = 2, a window of
    // pages 2 to 4. A zero height must not reach the division.
    const int start = h > 0 ? qMax(v / h - 1, 0) : 0;
    if (start == m_firstLoaded)
        return;
    m_firstLoaded = start;
    m_model->loadRange(start, kWindowPages);
}
