#include "vornnoticebox.h"

#include "vornflexiblewebdlg.h"

#include "publicfuncs/publicfuncs.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace {
const char kTitleName[] = "noticeTitle";
const char kAlertName[] = "noticeAlert";
const char kAddressName[] = "noticeAddress";
const char kUrlProperty[] = "noticeUrl";

// A notice's text, wrapped to its row's width. QLabel's own hints lay the
// whole text out at three widths it is never shown at (eighty characters,
// one line, a line for each word); with a burst filling twenty rows at once
// those layouts were most of the box's cost. The row's height still comes
// from the text laid out at the width it is shown at.
class NoticeLabel : public QLabel
{
public:
    using QLabel::QLabel;

    QSize sizeHint() const override { return minimumSizeHint(); }
    QSize minimumSizeHint() const override
    {
        const QMargins margins = contentsMargins();
        return QSize(fontMetrics().averageCharWidth() + margins.left() + margins.right(),
                     fontMetrics().height() + margins.top() + margins.bottom());
    }
};

QLabel *plainLabel(const QString &text, const char *objectName, QWidget *parent)
{
    auto *label = new NoticeLabel(text, parent);
    label->setObjectName(QString::fromLatin1(objectName));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// One notice. Every row takes the keyboard focus, so that Up and Down walk
// the list; with a page to open it also takes clicks, and its texts then let
// the clicks through to it.
class NoticeRow : public QFrame
{
public:
    NoticeRow(VornNoticeBox *box, const QString &url)
        : QFrame(box)
        , m_box(box)
        , m_opens(!url.isEmpty())
    {
        setObjectName(QStringLiteral("noticeRow"));
        setFrameShape(QFrame::StyledPanel);
        setProperty(kUrlProperty, url);
        setFocusPolicy(Qt::StrongFocus);
        if (m_opens) {
            setCursor(Qt::PointingHandCursor);
            setToolTip(QStringLiteral("点击在网页窗口里打开"));
        }
    }

    bool opens() const { return m_opens; }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (m_opens && event->button() == Qt::LeftButton && rect().contains(event->pos())) {
            emit m_box->pageRequested(property(kUrlProperty).toString());
            return;
        }
        QFrame::mouseReleaseEvent(event);
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        const int key = event->key();
        if (m_opens && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)) {
            emit m_box->pageRequested(property(kUrlProperty).toString());
            return;
        }
        if ((key == Qt::Key_Up || key == Qt::Key_Down) && event->modifiers() == Qt::NoModifier) {
            m_box->moveFocus(key == Qt::Key_Up ? -1 : 1);
            return;
        }
        QFrame::keyPressEvent(event);
    }

private:
    VornNoticeBox *m_box;
    bool m_opens;
};

const char kSerialProperty[] = "noticeSerial";

quint64 serialOf(const QWidget *row)
{
    return row->property(kSerialProperty).toULongLong();
}
} // namespace

VornNoticeBox::VornNoticeBox(QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("VornNoticeBox"));
    setWindowTitle(QStringLiteral("消息通知"));
    auto *layout = new QVBoxLayout(this);
    auto *heading = new QLabel(QStringLiteral("公告与通知，最新的在最上面；带网址的点开看网页。"), this);
    heading->setObjectName(QStringLiteral("noticeHeading"));
    heading->setTextFormat(Qt::PlainText);
    heading->setWordWrap(true);
    layout->addWidget(heading);

    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The rows take the focus, not the frame around them, which would not
    // show it.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    auto *list = new QWidget(m_scroll);
    m_rows = new QVBoxLayout(list);
    m_rows->addStretch(1);
    m_scroll->setWidget(list);
    layout->addWidget(m_scroll, 1);
    resize(380, 300);

    m_rowsTimer = new QTimer(this);
    m_rowsTimer->setSingleShot(true);
    connect(m_rowsTimer, &QTimer::timeout, this, &VornNoticeBox::makeRows);
}

bool VornNoticeBox::addNotice(const QString &title, const QString &alert, const QString &url, const QString &id)
{
    Notice notice;
    notice.title = publicfuncs::shownPeerText(title);
    notice.alert = publicfuncs::shownPeerText(alert);
    // Only a web page can be opened; any other address is not offered.
    notice.url = VornFlexibleWebDlg::isWebPage(QUrl(url.trimmed(), QUrl::StrictMode)) ? url.trimmed() : QString();
    notice.id = id;
    for (const Notice &listed : qAsConst(m_notices)) {
        // Two notices that name their ids are the same when the ids are.
        const bool same = !id.isEmpty() && !listed.id.isEmpty()
            ? listed.id == id
            : listed.title == notice.title && listed.alert == notice.alert && listed.url == notice.url;
        if (same)
            return false;
    }
    notice.serial = ++m_lastSerial;
    m_notices.prepend(notice);
    while (m_notices.size() > kMaxNotices)
        m_notices.removeLast();
    if (!m_rowsDue) {
        m_rowsDue = true;
        m_rowsDueSince.start();
    }
    // Each notice of a burst puts the rows off again, up to the latest.
    const qint64 waited = m_rowsDueSince.elapsed();
    if (waited < kRowsLatestMs)
        m_rowsTimer->start(int(qMin<qint64>(kRowsQuietMs, kRowsLatestMs - waited)));
    return true;
}

void VornNoticeBox::makeRows()
{
    m_rowsTimer->stop();
    if (!m_rowsDue)
        return;
    m_rowsDue = false;
    // Until the rows stand for the notices again, no lookup by index finds
    // a row for every notice (rowAt), nor may the keys be moved by one.
    const QScopedValueRollback<bool> making(m_makingRows, true);
    const quint64 oldestKept = m_notices.isEmpty() ? m_lastSerial + 1 : m_notices.last().serial;
    bool keysDropped = false;
    for (int i = m_rows->count() - 2; i >= 0; --i) {
        QWidget *row = m_rows->itemAt(i)->widget();
        if (serialOf(row) >= oldestKept)
            continue;
        // A row hidden with the keys hands them on through
        // focusNextPrevChild, to a row by index: they are taken off it
        // first, and go to the newest row once the rows are made.
        QWidget *focused = focusWidget();
        if (focused && (focused == row || row->isAncestorOf(focused))) {
            focused->clearFocus();
            keysDropped = true;
        }
        // Later: the keys that made the rows due (moveFocus) may be handled
        // by this very row.
        row->hide();
        row->setParent(nullptr);
        row->deleteLater();
    }
    const quint64 newestShown = m_rows->count() > 1 ? serialOf(m_rows->itemAt(0)->widget()) : 0;
    int fresh = 0;
    while (fresh < m_notices.size() && m_notices.at(fresh).serial > newestShown)
        ++fresh;
    if (fresh == 0) {
        if (keysDropped && rowAt(0))
            rowAt(0)->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Laid out once, with every new row in it, not once for each.
    m_rows->setEnabled(false);
    NoticeRow *row = nullptr;
    for (int i = fresh - 1; i >= 0; --i) {
        const Notice &notice = m_notices.at(i);
        row = new NoticeRow(this, notice.url);
        row->setProperty(kSerialProperty, notice.serial);
        auto *rowLayout = new QVBoxLayout(row);
        QLabel *titleLabel = plainLabel(notice.title, kTitleName, row);
        QFont bold = titleLabel->font();
        bold.setBold(true);
        titleLabel->setFont(bold);
        rowLayout->addWidget(titleLabel);
        rowLayout->addWidget(plainLabel(notice.alert, kAlertName, row));
        if (row->opens()) {
            // The address without its query, where a token may travel.
            QLabel *address = plainLabel(publicfuncs::shownPeerText(VornFlexibleWebDlg::shownAddress(notice.url)),
                                         kAddressName, row);
            address->setForegroundRole(QPalette::Link);
            rowLayout->addWidget(address);
            for (QLabel *label : row->findChildren<QLabel *>()) {
                label->setTextInteractionFlags(Qt::NoTextInteraction);
                label->setAttribute(Qt::WA_TransparentForMouseEvents);
            }
        }
        m_rows->insertWidget(0, row);
        // Shown now rather than by the layout's later, queued show: focus
        // given to a hidden row stays with the row, and the box, not yet
        // active, would give the keys back to the row it had when it becomes
        // active.
        row->show();
    }
    m_rows->setEnabled(true);
    m_rows->activate();
    // The newest is on top: show it, wherever the list was scrolled to, and
    // let the keys start from it.
    m_scroll->verticalScrollBar()->setValue(0);
    row->setFocus(Qt::OtherFocusReason);
}

int VornNoticeBox::focusedRow() const
{
    for (int i = 0; i < count(); ++i) {
        const QWidget *row = rowAt(i);
        if (row && row->hasFocus())
            return i;
    }
    return -1;
}

void VornNoticeBox::moveFocus(int step)
{
    // Asked while the rows are being made (a row hidden with the keys):
    // makeRows gives the keys out once they are made.
    if (m_makingRows)
        return;
    makeRows();
    if (count() == 0)
        return;
    const int from = focusedRow();
    const int to = qBound(0, from < 0 ? 0 : from + step, count() - 1);
    QWidget *row = rowAt(to);
    if (!row)
        return;
    row->setFocus(step < 0 ? Qt::BacktabFocusReason : Qt::TabFocusReason);
    m_scroll->ensureWidgetVisible(row, 0, 0);
}

void VornNoticeBox::whileMakingRowsForTest(const std::function<void()> &f)
{
    const QScopedValueRollback<bool> making(m_makingRows, true);
    f();
}

void VornNoticeBox::withRowsBehindForTest(const std::function<void()> &f)
{
    const bool due = m_rowsDue;
    m_rowsDue = false;
    m_rowsTimer->stop();
    f();
    m_rowsDue = due;
    if (due)
        m_rowsTimer->start(0);
}

int VornNoticeBox::scrollPosition() const
{
    return m_scroll->verticalScrollBar()->value();
}

int VornNoticeBox::count() const
{
    return m_notices.size();
}

// Rows not yet made, or of notices gone, do not answer for notices listed.
QWidget *VornNoticeBox::rowAt(int row) const
{
    if (row < 0 || row >= count() || row >= m_rows->count() - 1)
        return nullptr;
    QWidget *widget = m_rows->itemAt(row)->widget();
    return serialOf(widget) == m_notices.at(row).serial ? widget : nullptr;
}

QString VornNoticeBox::titleAt(int row) const
{
    return row >= 0 && row < count() ? m_notices.at(row).title : QString();
}

QString VornNoticeBox::alertAt(int row) const
{
    return row >= 0 && row < count() ? m_notices.at(row).alert : QString();
}

QString VornNoticeBox::urlAt(int row) const
{
    return row >= 0 && row < count() ? m_notices.at(row).url : QString();
}

bool VornNoticeBox::openRow(int row)
{
    const QString url = urlAt(row);
    if (url.isEmpty())
        return false;
    emit pageRequested(url);
    return true;
}

// Tab walks the rows as they are shown, newest first, whatever order they
// came in.
bool VornNoticeBox::focusNextPrevChild(bool next)
{
    if (count() == 0)
        return QWidget::focusNextPrevChild(next);
    // The rows are being made: makeRows gives the keys out.
    if (m_makingRows)
        return true;
    moveFocus(next ? 1 : -1);
    return true;
}

// Shown, the box shows every notice listed and gives the keys to the newest.
void VornNoticeBox::showEvent(QShowEvent *event)
{
    makeRows();
    QWidget *newest = rowAt(0);
    if (focusedRow() < 0 && newest)
        newest->setFocus(Qt::OtherFocusReason);
    QWidget::showEvent(event);
}

void VornNoticeBox::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    // No row has the focus yet: the arrows give it to the top one.
    if ((event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) && event->modifiers() == Qt::NoModifier) {
        moveFocus(event->key() == Qt::Key_Up ? -1 : 1);
        return;
    }
    QWidget::keyPressEvent(event);
}
