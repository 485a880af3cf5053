/*
 * Turns clicks on three buttons into minimise, maximise or restore, and close calls on the
 * controlled window, and reports them through signals. The constructor builds the buttons through
 * the form, then connects them; the control flags decide which are visible. Whether the next
 * maximise click enlarges or restores depends on m_bMaximized, which updateMaximize() can also set
 * from outside.
 */
#include "windowcontrolbox.h"

#include "windowcontrolboxform.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QStyle>

namespace {

const QString kExpandName = QStringLiteral("expandBtn");
const QString kNarrowName = QStringLiteral("narrowBtn");
constexpr auto kInnerSpacing = 1;

} // namespace

WindowControlBox::WindowControlBox(QWidget *parent, QWidget *ctrlWnd, const QString &path)
    : BaseWidget(parent, path)
    , m_ctrlWnd(ctrlWnd)
    , ui(new WindowControlBoxForm)
{
    ui->setupUi(this);

    ui->minBtn->setObjectName(QStringLiteral("minBtn"));
    ui->expandBtn->setObjectName(kExpandName);
    ui->closeBtn->setObjectName(QStringLiteral("closeBtn"));
    // Clicks leave the keyboard focus where it was in the window.
    for (QPushButton *button : {ui->minBtn, ui->expandBtn, ui->closeBtn})
        button->setFocusPolicy(Qt::NoFocus);

    ui->hBoxLayout->setMargin(0);
    ui->hBoxLayout->setSpacing(kInnerSpacing);
    ui->hBoxLayout->setAlignment(Qt::AlignCenter);

    connect(ui->minBtn, &QPushButton::clicked, this, &WindowControlBox::OnMinimized);
    connect(ui->expandBtn, &QPushButton::clicked, this, &WindowControlBox::OnMaximinzed);
    connect(ui->closeBtn, &QPushButton::released, this, [this] { OnClose(); });

    updateButtons();
}

WindowControlBox::~WindowControlBox()
{
    // Frees only the form object; the buttons are children of this widget, and Qt deletes them
    // with it.
    delete ui;
}

void WindowControlBox::setControlFlag(const ControlFlag &flag, bool on)
{
    m_controlFlags.setFlag(flag, on);
    updateButtons();
}

void WindowControlBox::setControlFlags(const ControlFlags &flags)
{
    m_controlFlags = flags;
    updateButtons();
}

void WindowControlBox::updateButtons()
{
    ui->minBtn->setVisible(m_controlFlags.testFlag(MinimizeButton));
    ui->expandBtn->setVisible(m_controlFlags.testFlag(MaximizeButton));
    ui->closeBtn->setVisible(m_controlFlags.testFlag(CloseButton));
}

void WindowControlBox::updateMaximize(bool maximized)
{
    m_bMaximized = maximized;
    renameMaxButton(maximized ? kNarrowName : kExpandName);
}

void WindowControlBox::onRestoreWindow()
{
    if (!m_ctrlWnd)
        return;
    // Shows the window in the last recorded state, without toggling it.
    if (m_bMaximized)
        m_ctrlWnd->showMaximized();
    else
        m_ctrlWnd->showNormal();
}

QPushButton *WindowControlBox::minButton() const
{
    return ui->minBtn;
}

QPushButton *WindowControlBox::maxButton() const
{
    return ui->expandBtn;
}

QPushButton *WindowControlBox::closeButton() const
{
    return ui->closeBtn;
}

void WindowControlBox::OnMinimized()
{
    if (m_ctrlWnd)
        m_ctrlWnd->showMinimized();
    // Emitted without a controlled window too, unlike mainWndClose.
    emit mainWndMinimized();
}

void WindowControlBox::OnMaximinzed()
{
    if (m_ctrlWnd) {
        if (m_bMaximized) {
            m_bMaximized = false;
            m_ctrlWnd->showNormal();
        } else {
            m_bMaximized = true;
            m_ctrlWnd->showMaximized();
            emit mainWndMaximized();
        }
    }
    renameMaxButton(m_bMaximized ? kExpandName : kNarrowName);
}

void WindowControlBox::SwitchExpandOrNarrow()
{
    OnMaximinzed();
}

void WindowControlBox::OnClose()
{
    if (!m_ctrlWnd)
        return;
    // Emitted before close(), so directly connected slots run ahead of the window's closing.
    emit mainWndClose();
    m_ctrlWnd->close();
}

void WindowControlBox::renameMaxButton(const QString &name)
{
    ui->expandBtn->setObjectName(name);
    // A new object name alone does not make Qt match style sheet selectors again; setting the
    // style does.
    ui->expandBtn->setStyle(ui->expandBtn->style());
}
