/*
 * Runs a row of checkable tab buttons held together by an exclusive button group. The group's ids
 * are also the keys of m_buttons, so a toggle or click reported by the group leads straight back
 * to its button. Toggles keep m_current up to date without a signal; clicks update it and emit
 * currentButtonChanged. The buttons and lines sit in the inner layout, while the outer layout
 * holds that layout and an optional filler after it.
 */
#include "csubtab.h"

#include "hottipwidget.h"
#include "rightkeybtn.h"
#include "vornline.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>

namespace {
constexpr auto kInnerSideMarginPx = 2;
constexpr auto kInnerSpacingPx = 1;
constexpr auto kBlueTextFlag = 0x1;
constexpr auto kHotBadgeFlag = 0x10000;
const QPoint kHotBadgeOffset(-47, -1);
} // namespace

CSubTab::CSubTab(QWidget *parent, QString path)
    : BaseWidget(parent, path)
{
    setFocusPolicy(Qt::NoFocus);
    m_outerLayout = new QHBoxLayout(this);
    m_outerLayout->setSpacing(0);
    m_outerLayout->setContentsMargins(0, 0, 0, 0);
    m_innerLayout = new QHBoxLayout();
    m_innerLayout->setContentsMargins(kInnerSideMarginPx, 0, kInnerSideMarginPx, 0);
    m_innerLayout->setSpacing(kInnerSpacingPx);
    m_outerLayout->addLayout(m_innerLayout);
    m_group = new QButtonGroup(this);
    m_group->setExclusive(true);
    // A toggle also comes from setChecked(), a click does not. That is why setCurrentButton()
    // moves the tab without emitting currentButtonChanged.
    connect(m_group, &QButtonGroup::idToggled, this, &CSubTab::buttonToggled);
    connect(m_group, &QButtonGroup::idClicked, this, &CSubTab::slotsButtonClicked);
}

// The button is placed in the layout but not registered; the caller must add it to m_group and
// m_buttons under the same key.
QPushButton *CSubTab::createTabButton(const QString &text)
{
    auto *button = new RightKeyBtn(this);
    connect(button, &RightKeyBtn::rightKeyClicked, this, &CSubTab::onRightkeyClicked);
    button->setObjectName(text);
    button->setText(text);
    button->setCheckable(true);
    m_innerLayout->addWidget(button);
    return button;
}

QPushButton *CSubTab::addButton(const QString &text, const int &id, VornLine *line, int flags)
{
    QPushButton *button = createTabButton(text);
    // A negative id asks for the next number by count: with three buttons present the key becomes
    // 3.
    const int key = id < 0 ? m_buttons.size() : id;
    m_group->addButton(button, key);
    m_buttons.insert(key, button);
    if (line) {
        m_innerLayout->addWidget(line);
        // Recorded twice: m_separators lets clear() remove the line, m_lines lets getLine() find
        // it by its button's key.
        m_separators.append(line);
        m_lines.insert(key, line);
    }
    if (m_current == -1)
        m_current = id;
    if (flags & kBlueTextFlag)
        button->setObjectName(QStringLiteral("BlueText"));
    if (flags & kHotBadgeFlag) {
        auto *badge = new HotTipWidget(button);
        // On a button 100 wide, topRight() is (99, 0), which puts the badge at (52, -1).
        badge->move(button->rect().topRight() + kHotBadgeOffset);
    }
    return button;
}

void CSubTab::addButtons(const QStringList &texts)
{
    // Numbering goes on from the present count, so two texts added to two buttons get keys 2 and
    // 3.
    int key = m_buttons.size();
    for (const QString &text : texts) {
        QPushButton *button = createTabButton(text);
        m_group->addButton(button, key);
        m_buttons.insert(key, button);
        ++key;
    }
}

void CSubTab::setButtons(const QStringList &texts)
{
    clear();
    addButtons(texts);
}

void CSubTab::addLine(int width, int height)
{
    auto *line = new VornLine(Qt::Vertical, this, QString());
    line->setFixedWidth(width);
    // A height of -1 leaves the line's height to the layout.
    if (height != -1)
        line->setFixedHeight(height);
    m_innerLayout->addWidget(line);
    m_separators.append(line);
}

// Buttons are hidden and deleted later, not at once, because this may run inside a slot called by
// one of them. Hiding takes them off the screen before the event loop gets to delete them.
void CSubTab::clear()
{
    for (QPushButton *button : qAsConst(m_buttons)) {
        m_innerLayout->removeWidget(button);
        m_group->removeButton(button);
        button->hide();
        button->deleteLater();
    }
    for (QWidget *separator : qAsConst(m_separators)) {
        m_innerLayout->removeWidget(separator);
        separator->hide();
        separator->deleteLater();
    }
    m_separators.clear();
    m_buttons.clear();
    m_lines.clear();
    m_current = -1;
}

int CSubTab::currentButton() const
{
    return m_current;
}

void CSubTab::setCurrentButton(const int &id)
{
    // An unknown id changes nothing. Otherwise the toggle that follows updates m_current through
    // buttonToggled().
    if (QPushButton *button = m_buttons.value(id, nullptr))
        button->setChecked(true);
}

void CSubTab::setAllUnCheck()
{
    // Stays at -1 through the uncheck below, because buttonToggled() ignores a button going off.
    m_current = -1;
    if (QAbstractButton *checked = m_group->checkedButton()) {
        // An exclusive group does not let its checked button be unchecked, so the rule is lifted
        // for that step.
        m_group->setExclusive(false);
        checked->setChecked(false);
    }
    m_group->setExclusive(true);
}

QPushButton *CSubTab::getButton(int id) const
{
    return m_buttons.value(id, nullptr);
}

VornLine *CSubTab::getLine(int id) const
{
    return m_lines.value(id, nullptr);
}

QMap<int, QPushButton *> CSubTab::getAllButton() const
{
    return m_buttons;
}

bool CSubTab::isEmpty() const
{
    return m_buttons.isEmpty();
}

void CSubTab::setExclusiveEx(bool exclusive)
{
    m_group->setExclusive(exclusive);
}

void CSubTab::setPacing(const int &spacing)
{
    m_innerLayout->setSpacing(spacing);
}

// Hides the QWidget function of the same name and moves the inner layout's margins; the outer
// layout keeps its own at 0.
void CSubTab::setContentsMargins(int left, int top, int right, int bottom)
{
    m_innerLayout->setContentsMargins(left, top, right, bottom);
}

void CSubTab::setStretchLastType(StretchLastType type)
{
    m_stretchType = type;
    if (m_outerLayout->count() > 1) {
        // Index 0 is the inner layout, so what sits at index 1 is the stretch or filler left by an
        // earlier call. takeAt() passes ownership of the item to the caller, and deleting the item
        // does not delete its widget, so both are disposed of here.
        QLayoutItem *previous = m_outerLayout->takeAt(1);
        if (QWidget *filler = previous->widget()) {
            filler->hide();
            filler->deleteLater();
        }
        delete previous;
    }
    if (type == StretchAfter) {
        m_outerLayout->addStretch(1);
    } else if (type == FillAfter) {
        auto *filler = new QPushButton(this);
        // A disabled button is drawn like a button but takes no clicks, and it fills the width
        // left beside the tabs.
        filler->setEnabled(false);
        filler->setChecked(false);
        filler->setSizePolicy(QSizePolicy::Expanding, filler->sizePolicy().verticalPolicy());
        m_outerLayout->addWidget(filler, 1);
    }
}

void CSubTab::setCSubTabType(CSubTabType type)
{
    m_type = type;
    emit csubTypeChanged(type);
}

CSubTab::CSubTabType CSubTab::csubTabType() const
{
    return m_type;
}

void CSubTab::buttonToggled(int id, bool checked)
{
    // Switching tabs also reports the old button going off; ignoring that makes the order of the
    // two reports irrelevant.
    if (checked)
        m_current = id;
}

void CSubTab::slotsButtonClicked(int id)
{
    // Clicking the tab that is already current gets here too, so the signal does not imply a
    // change.
    m_current = id;
    emit currentButtonChanged(id);
}

void CSubTab::onRightkeyClicked()
{
    // sender() is null when this slot is called directly, and nothing is emitted then.
    auto *button = qobject_cast<QPushButton *>(sender());
    if (!button)
        return;
    // Gives -1 for a button that is not in the map.
    const int id = m_buttons.key(button, -1);
    emit rightKeyClicked(id, button->mapToGlobal(button->rect().bottomLeft()));
}

void CSubTab::switchBack()
{
}

void CSubTab::switchForward()
{
}
