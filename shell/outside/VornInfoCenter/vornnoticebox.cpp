#include "vornnoticebox.h"

#include "vornflexiblewebdlg.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QUrl>
#include <QVBoxLayout>

namespace {
const char kTitleName[] = "noticeTitle";
const char kAlertName[] = "noticeAlert";
const char kAddressName[] = "noticeAddress";
const char kUrlProperty[] = "noticeUrl";
const char kIdProperty[] = "noticeId";

QLabel *plainLabel(const QString &text, const char *objectName, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(objectName));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QString labelText(const QWidget *row, const char *objectName)
{
    const auto *label = row ? row->findChild<QLabel *>(QString::fromLatin1(objectName)) : nullptr;
    return label ? label->text() : QString();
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

// Two notices that name their ids are the same when the ids are.
bool sameNotice(const QWidget *row, const QString &title, const QString &alert, const QString &url, const QString &id)
{
    const QString rowId = row->property(kIdProperty).toString();
    if (!id.isEmpty() && !rowId.isEmpty())
        return rowId == id;
    return labelText(row, kTitleName) == title && labelText(row, kAlertName) == alert
        && row->property(kUrlProperty).toString() == url;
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
}

bool VornNoticeBox::addNotice(const QString &title, const QString &alert, const QString &url, const QString &id)
{
    // Only a web page can be opened; any other address is not offered.
    const QString page = VornFlexibleWebDlg::isWebPage(QUrl(url.trimmed(), QUrl::StrictMode)) ? url.trimmed() : QString();
    for (int i = 0; i < count(); ++i) {
        if (sameNotice(rowAt(i), title, alert, page, id))
            return false;
    }
    auto *row = new NoticeRow(this, page);
    row->setProperty(kIdProperty, id);
    auto *rowLayout = new QVBoxLayout(row);
    QLabel *titleLabel = plainLabel(title, kTitleName, row);
    QFont bold = titleLabel->font();
    bold.setBold(true);
    titleLabel->setFont(bold);
    rowLayout->addWidget(titleLabel);
    rowLayout->addWidget(plainLabel(alert, kAlertName, row));
    if (row->opens()) {
        // The address without its query, where a token may travel.
        QLabel *address = plainLabel(VornFlexibleWebDlg::shownAddress(page), kAddressName, row);
        address->setForegroundRole(QPalette::Link);
        rowLayout->addWidget(address);
        for (QLabel *label : row->findChildren<QLabel *>()) {
            label->setTextInteractionFlags(Qt::NoTextInteraction);
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
    }
    m_rows->insertWidget(0, row);
    // Shown now rather than by the layout's later, queued show: focus given
    // to a hidden row stays with the row, and the box, not yet active, would
    // give the keys back to the row it had when it becomes active.
    row->show();
    while (count() > kMaxNotices)
        delete rowAt(count() - 1);
    // The newest is on top: show it, wherever the list was scrolled to, and
    // let the keys start from it.
    m_scroll->verticalScrollBar()->setValue(0);
    row->setFocus(Qt::OtherFocusReason);
    return true;
}

int VornNoticeBox::focusedRow() const
{
    for (int i = 0; i < count(); ++i) {
        if (rowAt(i)->hasFocus())
            return i;
    }
    return -1;
}

void VornNoticeBox::moveFocus(int step)
{
    if (count() == 0)
        return;
    const int from = focusedRow();
    const int to = qBound(0, from < 0 ? 0 : from + step, count() - 1);
    QWidget *row = rowAt(to);
    row->setFocus(step < 0 ? Qt::BacktabFocusReason : Qt::TabFocusReason);
    m_scroll->ensureWidgetVisible(row, 0, 0);
}

int VornNoticeBox::scrollPosition() const
{
    return m_scroll->verticalScrollBar()->value();
}

// The stretch at the end of the list is not a notice.
int VornNoticeBox::count() const
{
    return m_rows->count() - 1;
}

QWidget *VornNoticeBox::rowAt(int row) const
{
    if (row < 0 || row >= count())
        return nullptr;
    return m_rows->itemAt(row)->widget();
}

QString VornNoticeBox::titleAt(int row) const
{
    return labelText(rowAt(row), kTitleName);
}

QString VornNoticeBox::alertAt(int row) const
{
    return labelText(rowAt(row), kAlertName);
}

QString VornNoticeBox::urlAt(int row) const
{
    const QWidget *w = rowAt(row);
    return w ? w->property(kUrlProperty).toString() : QString();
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
    moveFocus(next ? 1 : -1);
    return true;
}

// Shown, the box gives the keys to the newest notice.
void VornNoticeBox::showEvent(QShowEvent *event)
{
    if (focusedRow() < 0 && count() > 0)
        rowAt(0)->setFocus(Qt::OtherFocusReason);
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
