/*
 * Paints history rows either as text with a keyword marked or as a day's picture grid, and turns
 * presses on the grid into callbacks. A grid cell looks in m_imageCache first, then asks m_loader;
 * a picture that is not there at once leaves an entry in m_waiting, which pictureRead later moves
 * to the cache before it repaints the view. Presses take a similar detour: editorEvent only notes
 * the position, paintDayRow finds the cell under it while drawing, and paintFinished drops a click
 * that met no cell. The painting methods are const, so this shared state is mutable.
 */
#include "historynavigative/historychatrecorddelegate.h"

#include "historynavigative/historyrecords.h"
#include "outsidepicture.h"
#include "outsidepictureloader.h"
#include "vornimagesmgr.h"

#include <QAbstractItemView>
#include <QDateTime>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextOption>

namespace {
constexpr int kSideMargin = 15;
constexpr int kHeadSide = 33;
constexpr int kHeadX = 26;
constexpr int kTextLeft = 76;
// A fixed x, not tied to the row's width: the message line spans 76 to 277, which is 202 px, while
// the name line follows the row's right edge.
constexpr int kLineRight = 277;
const QColor kRowFill(QStringLiteral("#f6f6f6"));
const QColor kSeparator(QStringLiteral("#ededed"));
const QColor kKeywordBlue(QStringLiteral("#3677FB"));
const QColor kMissingFill(QStringLiteral("#e4e4e4"));
const QColor kMissingText(QStringLiteral("#888888"));
// Gallery pictures are read at most this large: a cell is about 75 x 65 px,
// and the panel may be widened.
constexpr int kPictureReadSide = 4 * HistoryChatRecordDelegate::kCellHeight;
}

HistoryChatRecordDelegate::HistoryChatRecordDelegate(int mode, ClickCallback onClick, QWidget *view,
                                                     QObject *parent)
    : QStyledItemDelegate(parent)
    , m_mode(mode)
    , m_view(view)
    , m_onClick(std::move(onClick))
{
    m_loader = new OutsidePictureLoader(this);
    connect(m_loader, &OutsidePictureLoader::pictureRead, this, &HistoryChatRecordDelegate::pictureRead);
    // A row's head is drawn empty until the picture cache has read it.
    if (view)
        VornImagesMgr::instance()->repaintWhenReady(view);
    m_contentFont.setFamily(QStringLiteral("微软雅黑"));
    m_contentFont.setPixelSize(14);
    // Connected by name at run time because QWidget itself declares no such signal;
    // clearImageCache must therefore stay a declared slot with this exact signature.
    if (view)
        connect(view, SIGNAL(signalHistoryClear()), this, SLOT(clearImageCache()));
}

QSize HistoryChatRecordDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (m_mode == 0)
        return {option.rect.width(), kTextRowHeight};
    if (m_mode == 1) {
        const int n = index.data().value<QList<RecordImgData>>().size();
        // Rounds up to whole rows: 5 pictures give (5 + 3) / 4 = 2 rows and a height of 2 * 65 +
        // 23 = 153. paintDayRow must count rows the same way, or cells would leave the item's
        // rectangle.
        const int rows = (n + kColumns - 1) / kColumns;
        return {option.rect.width(), rows * kCellHeight + kDayHeaderHeight};
    }
    return {-1, -1};
}

void HistoryChatRecordDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                      const QModelIndex &index) const
{
    if (m_mode == 0)
        paintTextRow(painter, option, index);
    else if (m_mode == 1)
        paintDayRow(painter, option, index);
}

QString HistoryChatRecordDelegate::keyword() const
{
    // Read from the view at each paint, so a new keyword needs only a repaint. Without a view it
    // is empty and lines are drawn plain.
    return m_view ? m_view->property("keyword").toString() : QString();
}

void HistoryChatRecordDelegate::paintTextRow(QPainter *painter, const QStyleOptionViewItem &option,
                                             const QModelIndex &index) const
{
    const RecordTextData record = index.data().value<RecordTextData>();
    const QRect r = option.rect;
    const int T = r.top();
    const int B = r.bottom();
    const int R = r.right();
    painter->save();

    painter->fillRect(QRect(QPoint(kSideMargin, T), QPoint(R - kSideMargin, B)), kRowFill);

    QPixmap head(kHeadSide, kHeadSide);
    head.fill(Qt::transparent);
    {
        QPainter p(&head);
        p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        QPainterPath circle;
        circle.addEllipse(0, 0, kHeadSide, kHeadSide);
        p.setClipPath(circle);
        const QPixmap source = VornImagesMgr::instance()->getPixmap(record.headImg);
        if (!source.isNull())
            p.drawPixmap(QRect(0, 0, kHeadSide, kHeadSide), source);
    }
    // bottom() is top + height - 1, so a 64 px row has B - T = 63 and the head starts (63 - 32) /
    // 2 = 15 px down, leaving 16 px below its 33.
    painter->drawPixmap(kHeadX, T + (B - T - 32) / 2, head);

    const QRect nameLine(QPoint(kTextLeft, T + 9), QPoint(R - 32, T + 28));
    painter->drawText(nameLine, Qt::AlignLeft | Qt::AlignVCenter, record.name);
    painter->drawText(nameLine, Qt::AlignRight | Qt::AlignVCenter,
                      QDateTime::fromSecsSinceEpoch(record.msgtime).toString(QStringLiteral("MM-dd hh:mm")));

    // Measured before m_contentFont is set, so the message line is placed by the height of the
    // font the name was drawn in.
    const int h = painter->fontMetrics().height();
    const QRect messageLine(QPoint(kTextLeft, T + h + 24), QPoint(kLineRight, T + h + 48));
    QFont font = m_contentFont;
    font.setUnderline(option.state & (QStyle::State_MouseOver | QStyle::State_Selected));
    painter->setFont(font);
    // simplified() turns line breaks and runs of spaces into single spaces, which keeps a message
    // of several lines on this one line. The keyword is searched for in that reduced text.
    drawKeywordLine(painter, messageLine, record.content.trimmed().simplified(), keyword());

    painter->setPen(kSeparator);
    painter->drawLine(QPoint(kSideMargin, B), QPoint(R - kSideMargin, B));
    painter->restore();
}

void HistoryChatRecordDelegate::drawColoredText(QPainter *painter, const QString &text, const QRect &rect,
                                                const QColor &color)
{
    // Callers pass a rectangle exactly as wide as the text, so centring leaves the x position
    // alone, and NoWrap keeps the text whole if the measured width falls slightly short. The pen
    // stays in `color` afterwards.
    QTextOption textOption(Qt::AlignCenter);
    textOption.setWrapMode(QTextOption::NoWrap);
    painter->setPen(color);
    painter->drawText(QRectF(rect), text, textOption);
}

void HistoryChatRecordDelegate::drawKeywordLine(QPainter *painter, const QRect &rect, const QString &s,
                                                const QString &k)
{
    // Taken from the painter's current font, so the caller must set the font before calling; every
    // position below is built from these widths.
    const QFontMetrics fm = painter->fontMetrics();
    const int W = rect.width();
    // Just the first match is coloured; later ones stay in the black remainder.
    const int p = k.isEmpty() ? -1 : s.indexOf(k, 0, Qt::CaseSensitive);
    if (p < 0) {
        // The database matched letters of another case (or there is no
        // keyword): the line is shown plain, with nothing in blue.
        painter->setPen(Qt::black);
        painter->drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, fm.elidedText(s, Qt::ElideRight, W));
        return;
    }
    const int kl = k.size();
    const int wk = fm.horizontalAdvance(k);
    auto part = [&](int x, int width) { return QRect(rect.left() + x, rect.top(), width, rect.height()); };

    if (fm.horizontalAdvance(s) < W) {
        const QString before = s.left(p);
        const int wb = fm.horizontalAdvance(before);
        drawColoredText(painter, before, part(0, wb), Qt::black);
        drawColoredText(painter, k, part(wb, wk), kKeywordBlue);
        painter->setPen(Qt::black);
        // Measured on the joined text, as the two widths measured apart need not add up to it.
        const int shift = fm.horizontalAdvance(before + k);
        painter->drawText(rect.adjusted(shift, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, s.mid(p + kl));
        return;
    }

    // Too long for the line: the text before the keyword is shortened so that the keyword stays in
    // view. With W = 202, a head of 100 px that reaches 130 with the keyword is kept whole; one of
    // 190 that reaches 230 becomes "..." and its last three characters; one of 300 becomes "..."
    // alone.
    const QString head = s.left(p);
    QString prefix;
    if (fm.horizontalAdvance(head) < W && fm.horizontalAdvance(s.left(p + kl)) < W)
        prefix = head;
    else if (fm.horizontalAdvance(head) < W)
        prefix = QStringLiteral("...") + head.right(3);
    else
        prefix = QStringLiteral("...");
    const int wp = fm.horizontalAdvance(prefix);
    drawColoredText(painter, prefix, part(0, wp), Qt::black);
    drawColoredText(painter, k, part(wp, wk), kKeywordBlue);
    const int w2 = fm.horizontalAdvance(prefix + k);
    // The remainder gets what is left, 52 px when prefix and keyword take 150 of 202. A keyword
    // wider than the line would make this negative, hence the floor of 0.
    const QString rest = fm.elidedText(s.mid(p + kl), Qt::ElideRight, qMax(0, W - w2));
    // Left-aligned right after the keyword: centring it in a wider box would
    // draw it over the keyword.
    painter->setPen(Qt::black);
    painter->drawText(rect.adjusted(w2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, rest);
}

void HistoryChatRecordDelegate::paintDayRow(QPainter *painter, const QStyleOptionViewItem &option,
                                            const QModelIndex &index) const
{
    const QList<RecordImgData> images = index.data().value<QList<RecordImgData>>();
    // Must come before save(), to keep save and restore paired, and before images.first(), which
    // needs an element.
    if (images.isEmpty())
        return;
    painter->save();
    const QRect r = option.rect;
    const int L = r.left();
    const int T = r.top();
    const int R = r.right();
    const int B = r.bottom();
    const int n = images.size();
    const int rows = (n + kColumns - 1) / kColumns;

    painter->setPen(Qt::black);
    painter->drawText(QRect(QPoint(L, T), QPoint(R, T + kDayHeaderHeight - 1)), Qt::AlignLeft | Qt::AlignVCenter,
                      QDateTime::fromSecsSinceEpoch(images.first().msgtime)
                          .toString(QStringLiteral("    yyyy/MM/dd")));

    // Whole pixels per column: a row of 302 px gives cells of 75 and leaves 2 px over at the
    // right.
    const int w = (R - L + 1) / kColumns;
    for (int row = 0; row < rows; ++row) {
        for (int c = 0; c < kColumns; ++c) {
            const int k = row * kColumns + c;
            if (k >= n)
                break;
            const RecordImgData &image = images.at(k);
            const QRect cell(QPoint(L + c * w, T + kDayHeaderHeight + kCellHeight * row),
                             QPoint(L + c * w + w - 1, T + kDayHeaderHeight + kCellHeight * row + kCellHeight - 1));
            // An entry has three states: absent while a read is under way, null when there is no
            // picture to show, or the picture itself. Caching the null keeps a failed cell from
            // being asked for again at every paint, until clearImageCache.
            auto cached = m_imageCache.find(image.svrmsgid);
            if (cached == m_imageCache.end() && image.localPath.isEmpty()) {
                // No file came: nothing to read.
                cached = m_imageCache.insert(image.svrmsgid, QPixmap());
            } else if (cached == m_imageCache.end()) {
                if (const auto now = m_loader->request(image.localPath, QSize(kPictureReadSide, kPictureReadSide))) {
                    // An earlier paint may have left this cell waiting; with the picture in hand,
                    // pictureRead has nothing more to do for it.
                    m_waiting.remove(image.svrmsgid);
                    cached = m_imageCache.insert(image.svrmsgid, galleryPicture(*now, cell.size()));
                } else {
                    // Keyed by message id, so a repaint during the read replaces the entry with
                    // the newest cell size instead of adding one.
                    m_waiting.insert(image.svrmsgid, WaitingCell{image.localPath, cell.size()});
                }
            }
            if (cached == m_imageCache.end())
                paintWaitingPicture(painter, cell);
            else if (!cached->isNull())
                painter->drawPixmap(cell, *cached);
            else
                paintMissingPicture(painter, cell);
            // Runs for any noted press, not just a pending click: a right press sets no
            // m_clickPending but still gets its picture's path here.
            if (cell.contains(m_pressPos)) {
                m_currentImagePath = image.localPath;
                if (m_clickPending) {
                    // Cleared before the callback, so a repaint started from inside it cannot
                    // report the same click twice.
                    m_clickPending = false;
                    if (m_onClick)
                        m_onClick(image.svrmsgid, image.msgtime);
                }
            }
        }
    }

    // The white grid is drawn after all the cells, since its lines lie on their edges and the
    // pictures would cover them.
    QPen pen(QBrush(Qt::white), 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    painter->setPen(pen);
    for (int row = 0; row < rows; ++row) {
        const int top = T + kDayHeaderHeight + kCellHeight * row;
        for (int c = 0; c < kColumns && row * kColumns + c < n; ++c)
            painter->drawLine(QPoint(L + c * w, T + kDayHeaderHeight), QPoint(L + c * w, B));
        painter->drawLine(QPoint(L, top), QPoint(R + 1, top));
    }
    painter->restore();
}

QPixmap HistoryChatRecordDelegate::galleryPicture(const OutsidePicture::Picture &picture, const QSize &cell)
{
    // The placeholder is made to the cell's size, which is why waiting cells remember theirs. A
    // null image becomes a null pixmap, which paintDayRow shows as the missing note.
    if (picture.outcome == OutsidePicture::Outcome::TooLarge)
        return QPixmap::fromImage(OutsidePicture::tooLargePlaceholder(cell));
    return QPixmap::fromImage(picture.image);
}

int HistoryChatRecordDelegate::picturesOnTheirWay() const
{
    return m_loader->pendingCount();
}

void HistoryChatRecordDelegate::pictureRead(const QString &path, const QSize &, const OutsidePicture::Picture &picture)
{
    bool shown = false;
    // Several messages may name the same file, so the loop goes on after a match and one read
    // fills all their cells.
    for (auto it = m_waiting.begin(); it != m_waiting.end();) {
        if (it->path == path) {
            m_imageCache.insert(it.key(), galleryPicture(picture, it->cell));
            it = m_waiting.erase(it);
            shown = true;
        } else {
            ++it;
        }
    }
    // No cell waits for this path any more, for instance after clearImageCache, so the picture is
    // dropped without a repaint.
    if (!shown)
        return;
    // An item view draws its rows on the viewport; updating the view widget itself would not
    // repaint them.
    if (auto *view = qobject_cast<QAbstractItemView *>(m_view))
        view->viewport()->update();
    else if (m_view)
        m_view->update();
}

void HistoryChatRecordDelegate::paintWaitingPicture(QPainter *painter, const QRect &cell) const
{
    paintPictureNote(painter, cell, QStringLiteral("加载中…"));
}

// Pictures enter the gallery once their download has ended: a cell without
// one says so instead of staying blank.
void HistoryChatRecordDelegate::paintMissingPicture(QPainter *painter, const QRect &cell) const
{
    paintPictureNote(painter, cell, QStringLiteral("加载失败"));
}

void HistoryChatRecordDelegate::paintPictureNote(QPainter *painter, const QRect &cell, const QString &note) const
{
    painter->save();
    painter->fillRect(cell, kMissingFill);
    QFont font = m_contentFont;
    font.setPixelSize(12);
    painter->setFont(font);
    painter->setPen(kMissingText);
    painter->drawText(cell, Qt::AlignCenter, note);
    painter->restore();
}

bool HistoryChatRecordDelegate::editorEvent(QEvent *event, QAbstractItemModel *model,
                                            const QStyleOptionViewItem &option, const QModelIndex &index)
{
    // Qt sends a double-click event in place of the second press, so both are taken, or the second
    // of two quick clicks would be lost.
    if (m_mode == 1
        && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        m_pressPos = mouse->pos();
        // The picture under this press is found at the next paint; until
        // then no earlier picture is offered to the menu.
        m_currentImagePath.clear();
        if (mouse->button() == Qt::LeftButton) {
            // The click is settled in paintDayRow, so a repaint has to be requested; without one
            // it would wait for some unrelated paint.
            m_clickPending = true;
            if (auto *view = qobject_cast<QAbstractItemView *>(m_view))
                view->viewport()->update();
            else if (m_view)
                m_view->update();
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

void HistoryChatRecordDelegate::paintFinished()
{
    // A flag left set would let a later scroll bring a picture under the old m_pressPos and report
    // a click on it.
    m_clickPending = false;
}

void HistoryChatRecordDelegate::clearImageCache()
{
    m_imageCache = QHash<qint64, QPixmap>();
    // Reads under way are not stopped, but without waiting entries their results are ignored;
    // cells painted afterwards ask the loader again.
    m_waiting.clear();
}
