/*
 * Builds a message box from a label above a row of standard buttons, both inside the dialog's
 * central widget. A click is remembered and ends the dialog with the button's standard value as
 * the result code. Button captions are set here in Chinese, once at construction and again after
 * each language change.
 */
#include "custommsgbox.h"

#include "basewidget.h"
#include "titlebar.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr auto kMinWidth = 300;
constexpr auto kMinHeight = 180;
constexpr auto kGridSpacing = 10;
constexpr auto kGridMargin = 10;

} // namespace

CustomMsgBox::CustomMsgBox(QWidget *parent, const QString &title, const QString &text,
                           QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton,
                           StyleSkin)
    : PopupTwinkleFrameDialog(parent, QString())
{
    createWg();
    setTitleFlags(WindowControlBox::CloseButton);
    setTitle(title);
    setMinimumSize(kMinWidth, kMinHeight);

    BaseWidget *central = getCentralWidget();
    // The cast through int works because QMessageBox and QDialogButtonBox give their standard
    // buttons the same values.
    m_pButtonBox = new QDialogButtonBox(QDialogButtonBox::StandardButtons(int(buttons)), central);
    // Must follow the creation of the button box, which both overloads look into.
    setDefaultButton(defaultButton);

    m_pLabel = new QLabel(central);
    m_pLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_pLabel->setObjectName(QStringLiteral("text"));
    // Links in the text open outside the application instead of only emitting linkActivated.
    m_pLabel->setOpenExternalLinks(true);
    m_pLabel->setText(text);

    m_pGridLayout = new QGridLayout();
    m_pGridLayout->addWidget(m_pLabel, 0, 0, 1, 1, Qt::AlignCenter);
    m_pGridLayout->addWidget(m_pButtonBox, 1, 0, 1, 1, Qt::AlignCenter);
    // Keeps the layout from imposing its own size limits on the central widget.
    m_pGridLayout->setSizeConstraint(QLayout::SetNoConstraint);
    m_pGridLayout->setHorizontalSpacing(kGridSpacing);
    m_pGridLayout->setVerticalSpacing(kGridSpacing);
    m_pGridLayout->setContentsMargins(kGridMargin, kGridMargin, kGridMargin, kGridMargin);

    m_pVLayout = new QVBoxLayout(central);
    m_pVLayout->setSpacing(0);
    m_pVLayout->setContentsMargins(0, 0, 0, 0);
    // The grid is created without a parent; adding it here hands its ownership to the outer
    // layout.
    m_pVLayout->addLayout(m_pGridLayout);

    translateButtons();
    connect(m_pButtonBox, &QDialogButtonBox::clicked, this, &CustomMsgBox::onButtonClicked);
}

CustomMsgBox::~CustomMsgBox() = default;

void CustomMsgBox::setTitle(const QString &title)
{
    // The window's own title too: the task bar and window lists name it.
    setWindowTitle(title);
    // The title bar may be absent, in which case only the window title changes.
    if (TitleBar *titleBar = getTilte())
        titleBar->setWinTitle(title, Qt::AlignLeft | Qt::AlignVCenter);
}

void CustomMsgBox::setText(const QString &text)
{
    m_pLabel->setText(text);
}

void CustomMsgBox::ajustSize(int width, int height, bool wordWrap)
{
    m_pLabel->setWordWrap(wordWrap);
    // Fixes both minimum and maximum size, so this overrides the minimum set in the constructor
    // and the user can no longer resize the box.
    setFixedSize(width, height);
}

void CustomMsgBox::setDefaultButton(QPushButton *button)
{
    // A null button, or one that is not in this box, leaves the earlier default in place.
    if (!button || !m_pButtonBox->buttons().contains(button))
        return;
    m_pDefaultButton = button;
    button->setDefault(true);
    button->setFocus();
}

void CustomMsgBox::setDefaultButton(QMessageBox::StandardButton button)
{
    // The lookup gives null for a standard button the box was not created with, and the other
    // overload ignores null. Asking for Ok in a box of Yes and No therefore changes nothing.
    setDefaultButton(m_pButtonBox->button(QDialogButtonBox::StandardButton(int(button))));
}

QMessageBox::StandardButton CustomMsgBox::standardButton(QAbstractButton *button) const
{
    return QMessageBox::StandardButton(int(m_pButtonBox->standardButton(button)));
}

int CustomMsgBox::execReturnCode(QAbstractButton *button) const
{
    return int(standardButton(button));
}

void CustomMsgBox::onButtonClicked(QAbstractButton *button)
{
    // Stored before done(), so that code reacting to the end of the dialog can already read
    // clickedButton().
    m_pClickedButton = button;
    done(execReturnCode(button));
}

void CustomMsgBox::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        // The button box retranslates its buttons when the event reaches it,
        // which is after this handler: apply ours once that has happened.
        QMetaObject::invokeMethod(this, [this] { translateButtons(); }, Qt::QueuedConnection);
    } else {
        PopupTwinkleFrameDialog::changeEvent(event);
    }
}

void CustomMsgBox::translateButtons()
{
    const struct
    {
        QDialogButtonBox::StandardButton button;
        const char *text;
    } texts[] = {
        {QDialogButtonBox::Yes, "是"},
        {QDialogButtonBox::No, "否"},
        {QDialogButtonBox::Ok, "确定"},
        {QDialogButtonBox::Cancel, "取消"},
    };
    for (const auto &entry : texts) {
        // Only buttons this box contains are renamed; standard buttons outside the table keep Qt's
        // own caption.
        if (QPushButton *button = m_pButtonBox->button(entry.button))
            button->setText(QString::fromUtf8(entry.text));
    }
}
