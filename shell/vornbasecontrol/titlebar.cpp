/*
 * Builds a title strip with icon, title and window control box, and keeps its caption in step with
 * a watched window. Construction has two stages: the constructor makes no children, and
 * createTitleBar() adds them all. Until then the setters return without effect, except that
 * setIconName() keeps the name for later. The onClose, onMinimized and onMaximinzed slots only
 * pass the request on as signals.
 */
#include "titlebar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

namespace {

constexpr auto kRightMargin = 4;
constexpr auto kLeadingSpace = 10;
constexpr auto kIconTitleSpace = 8;
constexpr auto kTitleStretch = 6;

} // namespace

TitleBar::TitleBar(QWidget *parent, const QString &path)
    : BaseWidget(parent, path)
{
}

TitleBar::~TitleBar() = default;

// Call once, before setting title, icon or control flags, because each call creates a new set of
// children.
void TitleBar::createTitleBar(QWidget *window)
{
    m_iconBtn = new QPushButton(this);
    m_iconBtn->setObjectName(m_iconName);
    if (m_iconName.isEmpty())
        m_iconBtn->hide();

    m_titleLabel = new QLabel(QStringLiteral("untitled"), this);
    m_titleLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_titleLabel->setObjectName(QStringLiteral("titleName"));

    if (!window)
        window = parentWidget();
    m_controlBox = new WindowControlBox(this, window, QStringLiteral("windowcontrolbox"));

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, kRightMargin, 0);
    layout->setSpacing(0);
    layout->addSpacing(kLeadingSpace);
    layout->addWidget(m_iconBtn, 0, Qt::AlignVCenter);
    layout->addSpacing(kIconTitleSpace);
    // The label has the only non-zero stretch factor, so it takes the spare width and pushes the
    // control box to the right edge.
    layout->addWidget(m_titleLabel, kTitleStretch);
    layout->addStretch();
    layout->addWidget(m_controlBox, 0, Qt::AlignRight);
}

void TitleBar::setControlFlag(const WindowControlBox::ControlFlag &flag, bool on)
{
    if (m_controlBox)
        m_controlBox->setControlFlag(flag, on);
}

void TitleBar::setControlFlags(const WindowControlBox::ControlFlags &flags)
{
    if (m_controlBox)
        m_controlBox->setControlFlags(flags);
}

void TitleBar::setIcon(const QIcon &icon)
{
    if (!m_iconBtn)
        return;
    // A style sheet rule chosen by object name is applied when the widget is polished, so the name
    // is changed between unpolish and polish. Clearing it detaches the button from the rule for
    // the icon name, which could otherwise draw its own picture behind this icon.
    m_iconBtn->style()->unpolish(m_iconBtn);
    m_iconBtn->setObjectName(QString());
    m_iconBtn->setStyleSheet(QStringLiteral("background: transparent;"));
    m_iconBtn->style()->polish(m_iconBtn);
    m_iconBtn->setIcon(icon);
    m_iconBtn->show();
}

void TitleBar::setIconName(const QString &name)
{
    // Stored first, so that a name given before createTitleBar() is applied there.
    m_iconName = name;
    if (!m_iconBtn)
        return;
    m_iconBtn->style()->unpolish(m_iconBtn);
    m_iconBtn->setObjectName(name);
    m_iconBtn->style()->polish(m_iconBtn);
    m_iconBtn->show();
}

void TitleBar::setWinTitle(const QString &title, Qt::Alignment alignment)
{
    if (!m_titleLabel)
        return;
    m_titleLabel->setText(title);
    m_titleLabel->setAlignment(alignment);
}

// Sees only objects this filter has been installed on. The caption is copied from them, replacing
// any text from setWinTitle(), and the event then goes on to the base class.
bool TitleBar::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::WindowTitleChange && m_titleLabel) {
        if (auto *widget = qobject_cast<QWidget *>(watched))
            m_titleLabel->setText(widget->windowTitle());
    }
    return BaseWidget::eventFilter(watched, event);
}

void TitleBar::onClose()
{
    emit mainWndClose();
}

void TitleBar::onMaximinzed()
{
    emit mainWndMaximized();
}

void TitleBar::onMinimized()
{
    emit mainWndMinimized();
}
