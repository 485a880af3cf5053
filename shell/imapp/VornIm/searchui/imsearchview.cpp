/*
 * A drop-down list that fetches head pictures only for the rows in sight. New data and scrolling
 * both lead to updateForScrollChanged, which works out the visible window; requstHeadUrls then has
 * the shared ResourceHelper download its URLs, and the answer goes into the model as local paths.
 * Only the request in m_headRequest counts: a newer one cancels and replaces it. Clicking or
 * activating a row emits its record.
 */
#include "imsearchview.h"

#include "imsearchdelegate.h"
#include "imsearchmodel.h"
#include "resource/resourcehelper.h"
#include "searchheadsource.h"

#include <QPointer>
#include <QScrollBar>

#include <cmath>

IMSearchView::IMSearchView(QWidget *parent)
    : QListView(parent)
    , m_model(new IMSearchModel(this))
    , m_delegate(new IMSearchDelegate(this))
{
    setMouseTracking(true);
    // Focus stays in the text box, which passes its keys on through handleKey.
    setFocusPolicy(Qt::NoFocus);
    setWindowFlags(Qt::Tool | Qt::SubWindow | Qt::FramelessWindowHint);
    // Every row is 66 px high: the view need not ask the delegate row by row.
    setUniformItemSizes(true);
    setModel(m_model);
    setItemDelegate(m_delegate);
    connect(this, &QAbstractItemView::clicked, this, &IMSearchView::itemClicked);
    // Brings in Enter, while clicked brings in the mouse.
    connect(this, &QAbstractItemView::activated, this, &IMSearchView::itemClicked);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { updateForScrollChanged(); });
    connect(verticalScrollBar(), &QScrollBar::sliderReleased, this, &IMSearchView::updateForScrollChanged);
}

IMSearchView::~IMSearchView()
{
    if (m_headRequest != ResourceHelper::kNoRequest) {
        if (ResourceHelper *helper = Imx::searchHeadHelper())
            helper->canlce(m_headRequest);
    }
}

void IMSearchView::setData(const QVariant &list)
{
    m_model->setUserData(list);
    // Called directly, since new rows need not move the scroll bar.
    updateForScrollChanged();
}

void IMSearchView::hisotryClear()
{
    m_model->resetModel();
}

void IMSearchView::updateForScrollChanged()
{
    // A reset model lays its rows out later; the top row must be known now.
    doItemsLayout();
    // Invalid when the list is empty; there is nothing to fetch then.
    const QModelIndex top = indexAt(viewport()->rect().topLeft());
    if (!top.isValid())
        return;
    const int first = top.row();
    // Rounded up to take in a row cut off at the bottom: a height of 200 gives 200 / 66 = 3.03, so
    // 4 rows. recentItem cuts what reaches past the end.
    const int count = static_cast<int>(std::ceil(height() / double(IMSearchDelegate::kRowHeight)));
    const QList<SearchItemData> window = m_model->recentItem(first, count);
    requstHeadUrls(window, [this, first, count](const QList<SearchItemData> &rows) {
        m_model->updateForItem(first, count, rows);
    });
}

void IMSearchView::handleKey(QKeyEvent *event)
{
    keyPressEvent(event);
}

void IMSearchView::itemClicked(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    emit signalItemClicked(index.data(Qt::DisplayRole).value<SearchItemData>());
}

void IMSearchView::requstHeadUrls(const QList<SearchItemData> &rows,
                                  std::function<void(const QList<SearchItemData> &)> callback)
{
    ResourceHelper *helper = Imx::searchHeadHelper();
    if (!helper)
        return;
    QVector<QString> urls;
    urls.reserve(rows.size());
    // A row without a URL goes along too; its fetch fails but still counts, so the batch
    // completes.
    for (const SearchItemData &row : rows)
        urls.append(row.url);
    if (m_headRequest != ResourceHelper::kNoRequest)
        helper->canlce(m_headRequest);
    // The destructor cancels this request, but the downloader still answers a
    // cancelled request whose last fetch was already under way: the guard
    // keeps that answer away from a deleted view.
    QPointer<IMSearchView> self(this);
    // The id is stored before the callback can run, because fetch reports are queued to this
    // thread. With no rows it is kNoRequest.
    m_headRequest = helper->downLoadFile(urls, [self, rows, callback](unsigned int id) {
        // Another id means this request was replaced; going on would wipe the newer one's id.
        if (!self || id != self->m_headRequest)
            return;
        self->m_headRequest = ResourceHelper::kNoRequest;
        ResourceHelper *source = Imx::searchHeadHelper();
        if (!source)
            return;
        QList<SearchItemData> filled = rows;
        // A URL that failed gives an empty path, and the delegate leaves that circle empty.
        for (SearchItemData &row : filled)
            row.headPath = source->getFileByUrl(row.url);
        // The callback uses the view directly, which holds only because self was tested above.
        callback(filled);
    });
}
