/*
 * Runs a row of exclusive buttons and, if a stack is bound, shows the page with the clicked
 * button's index. Clicks and setCurrentBtn() both end in onBtnClicked(), which emits the signals,
 * switches the page and tells BaseWidget pages when they become active or inactive. A button's id
 * is its position in m_buttons, so buttons and pages must be added in the same order.
 */
#include "vorngroupbutton.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStackedWidget>

namespace {
constexpr auto kBorderedMarginPx = 1;
constexpr auto kBorderlessSpacingPx = 20;
} // namespace

VornGroupButton::VornGroupButton(Style style, QWidget *parent)
    : BaseWidget(parent, QString())
    , m_style(style)
{
    m_mainLayout = new QHBoxLayout(this);
    if (m_style == Bordered) {
        setObjectName(QStringLiteral("Bordered"));
        m_mainLayout->setContentsMargins(kBorderedMarginPx, kBorderedMarginPx, kBorderedMarginPx, kBorderedMarginPx);
        m_mainLayout->setSpacing(0);
    } else if (m_style == Borderless) {
        setObjectName(QStringLiteral("Borderless"));
        m_mainLayout->setContentsMargins(0, 0, 0, 0);
        m_mainLayout->setSpacing(kBorderlessSpacingPx);
    }
    m_group = new QButtonGroup(this);
    m_group->setExclusive(true);
    // idClicked does not come from setChecked(), so setCurrentBtn() has to call onBtnClicked()
    // itself.
    connect(m_group, &QButtonGroup::idClicked, this, &VornGroupButton::onBtnClicked);
    connect(m_group, &QButtonGroup::idToggled, this, &VornGroupButton::onBtnToggled);
}

void VornGroupButton::appendToGroup(QPushButton *button)
{
    button->setCheckable(true);
    // The first button starts checked, matching the initial m_currentId of 0. It is not in the
    // group yet, so no group signal is sent.
    if (m_buttons.isEmpty())
        button->setChecked(true);
    // The size before the append is the new button's index, which keeps ids running 0, 1, 2.
    m_group->addButton(button, m_buttons.size());
    m_buttons.append(button);
}

void VornGroupButton::addButton(const QString &text)
{
    if (m_style != Bordered && m_style != Borderless)
        return;
    auto *button = new QPushButton(text, this);
    if (m_style == Bordered)
        button->setFixedSize(m_buttonSize);
    m_mainLayout->addWidget(button);
    appendToGroup(button);
}

void VornGroupButton::addButtons(const QStringList &texts)
{
    for (const QString &text : texts)
        addButton(text);
}

// The button is grouped but not placed; the caller puts it in a layout, for instance the one from
// getMainLayout(). It must outlive this widget's use of it, as only the pointer is kept.
void VornGroupButton::addCustomButton(QPushButton *button)
{
    if (m_style != Custom || !button)
        return;
    appendToGroup(button);
}

void VornGroupButton::addStretch(int stretch)
{
    m_mainLayout->addStretch(stretch);
}

QHBoxLayout *VornGroupButton::getMainLayout() const
{
    return m_style == Custom ? m_mainLayout : nullptr;
}

// Affects Bordered buttons added afterwards; existing ones keep their size.
void VornGroupButton::setButtonSize(const QSize &size)
{
    m_buttonSize = size;
}

void VornGroupButton::setContentsMargins(int left, int top, int right, int bottom)
{
    if (m_style == Borderless)
        m_mainLayout->setContentsMargins(left, top, right, bottom);
}

void VornGroupButton::setSpacing(int spacing)
{
    if (m_style == Borderless)
        m_mainLayout->setSpacing(spacing);
}

int VornGroupButton::currentButtonId() const
{
    // m_currentId is 0 even before a button exists, so the empty row is answered apart.
    return m_buttons.isEmpty() ? -1 : m_currentId;
}

void VornGroupButton::setCurrentBtn(int id)
{
    if (id < 0 || id >= m_buttons.size())
        return;
    if (id != currentButtonId())
        m_buttons.at(id)->setChecked(true);
    // Also called for the current id: sigBtnChecked is sent again, and the page is reactivated if
    // activeOnReclick asks for it.
    onBtnClicked(id);
}

void VornGroupButton::setBtnCheckable(int id, bool checkable)
{
    // The current button can't be switched off, nor can a lone one, so the row keeps a usable
    // choice.
    if (m_buttons.size() < 2 || id == m_currentId || id < 0 || id >= m_buttons.size())
        return;
    m_buttons.at(id)->setCheckable(checkable);
    m_buttons.at(id)->setEnabled(checkable);
}

// Only stores the pointer and options: the page shown does not change until a different button is
// chosen. The stack is not owned and must stay alive while bound.
void VornGroupButton::bindStackedWidget(QStackedWidget *stack, const StackedWidgetParam &param)
{
    m_stack = stack;
    m_stackParam = param;
}

// With three pages and button 0 current, a click on 2 sends sigBtnChecked(2) and sigBtnChanged(2),
// calls afterDeactive() on page 0, shows page 2 and calls afterActive() on it. The page calls need
// activeNotify.
void VornGroupButton::onBtnClicked(int id)
{
    emit sigBtnChecked(id);
    if (id != m_currentId) {
        // Sent before m_currentId changes, so a directly connected slot that calls
        // currentButtonId() still gets the previous id.
        emit sigBtnChanged(id);
        if (!m_stack) {
            m_currentId = id;
        } else if (id >= 0 && id < m_stack->count()) {
            // The old page is told only if it is the one showing; the stack may have been switched
            // from elsewhere.
            if (m_stackParam.activeNotify && m_stack->currentIndex() == m_currentId)
                _handleDeactive();
            m_currentId = id;
            m_stack->setCurrentIndex(id);
            if (m_stackParam.activeNotify)
                _handleActive();
        }
        return;
    }
    if (m_stackParam.activeNotify && m_stackParam.activeOnReclick && m_stack) {
        if (auto *page = qobject_cast<BaseWidget *>(m_stack->currentWidget()))
            page->afterActive();
    }
}

void VornGroupButton::onBtnToggled(int, bool)
{
}

void VornGroupButton::_handleActive()
{
    if (!m_stack)
        return;
    // The cast gives null for an empty stack or a page that is no BaseWidget, and nothing is
    // called.
    if (auto *page = qobject_cast<BaseWidget *>(m_stack->currentWidget()))
        page->afterActive();
}

void VornGroupButton::_handleDeactive()
{
    if (!m_stack)
        return;
    if (auto *page = qobject_cast<BaseWidget *>(m_stack->currentWidget()))
        page->afterDeactive();
}

// Passes the row's own activation on to the visible page, whatever activeNotify says.
void VornGroupButton::afterActive()
{
    _handleActive();
}

void VornGroupButton::afterDeactive()
{
    _handleDeactive();
}
