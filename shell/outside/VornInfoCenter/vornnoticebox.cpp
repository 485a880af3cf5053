#include "vornnoticebox.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
const char kTitleName[] = "noticeTitle";
const char kAlertName[] = "noticeAlert";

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
} // namespace

VornNoticeBox::VornNoticeBox(QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("VornNoticeBox"));
    setWindowTitle(QStringLiteral("消息通知"));
    auto *layout = new QVBoxLayout(this);
    auto *heading = new QLabel(QStringLiteral("青禾理财发来的公告与通知，最新的在最上面。"), this);
    heading->setObjectName(QStringLiteral("noticeHeading"));
    heading->setTextFormat(Qt::PlainText);
    layout->addWidget(heading);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *list = new QWidget(scroll);
    m_rows = new QVBoxLayout(list);
    m_rows->addStretch(1);
    scroll->setWidget(list);
    layout->addWidget(scroll, 1);
    resize(380, 300);
}

void VornNoticeBox::addNotice(const QString &title, const QString &alert)
{
    auto *row = new QFrame(this);
    row->setObjectName(QStringLiteral("noticeRow"));
    row->setFrameShape(QFrame::StyledPanel);
    auto *rowLayout = new QVBoxLayout(row);
    QLabel *titleLabel = plainLabel(title, kTitleName, row);
    QFont bold = titleLabel->font();
    bold.setBold(true);
    titleLabel->setFont(bold);
    rowLayout->addWidget(titleLabel);
    rowLayout->addWidget(plainLabel(alert, kAlertName, row));
    m_rows->insertWidget(0, row);
    while (count() > kMaxNotices)
        delete rowAt(count() - 1);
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

void VornNoticeBox::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}
