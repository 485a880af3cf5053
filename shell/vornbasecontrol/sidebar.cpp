/*
 * Builds a vertical bar of logo, separators, stretch and tool buttons, added from top to bottom in
 * call order. Checkable buttons are kept by id, and the class itself sees to it that a click
 * leaves just one of them checked, by setting the state of each. A click first settles the checks
 * and then emits signalClickButton with the id.
 */
#include "sidebar.h"

#include "redpointtoolbutton.h"
#include "vornline.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr auto kTopMargin = 9;
constexpr auto kLogoSpacing = 11;

} // namespace

SideBar::SideBar(QWidget *parent, const QString &path)
    : BaseWidget(parent, path)
    , m_pLayout(new QVBoxLayout())
{
    m_pLayout->setContentsMargins(0, kTopMargin, 0, 0);
    m_pLayout->setSpacing(0);
    setLayout(m_pLayout);
}

SideBar::~SideBar() = default;

QPushButton *SideBar::addLogo()
{
    auto *logo = new QPushButton(this);
    m_pLayout->addWidget(logo, 0, Qt::AlignHCenter | Qt::AlignVCenter);
    m_pLayout->addSpacing(kLogoSpacing);
    return logo;
}

VornLine *SideBar::addSeparator()
{
    auto *line = new VornLine(this, QString());
    m_pLayout->addWidget(line);
    return line;
}

void SideBar::addStretch()
{
    m_pLayout->addStretch(0);
}

RedPointToolButton *SideBar::addToolButton(const QIcon &icon, int id, const QString &text, const bool &checkable,
                                           Qt::ToolButtonStyle style)
{
    auto *button = new RedPointToolButton(this);
    button->setIcon(icon);
    button->setText(text);
    button->setToolButtonStyle(style);
    joinGroup(button, id, checkable);
    m_pLayout->addWidget(button);
    return button;
}

RedPointToolButton *SideBar::addToolButton(const QString &text, int id, const bool &checkable,
                                           Qt::ToolButtonStyle style)
{
    auto *button = new RedPointToolButton(this);
    button->setText(text);
    button->setToolButtonStyle(style);
    joinGroup(button, id, checkable);
    m_pLayout->addWidget(button, 0, Qt::AlignHCenter);
    return button;
}

RedPointToolButton *SideBar::addToolButton(RedPointToolButton *button, int id, bool checkable)
{
    if (!button)
        return nullptr;
    joinGroup(button, id, checkable);
    // The layout makes the bar the button's parent, so the bar then owns it.
    m_pLayout->addWidget(button);
    return button;
}

void SideBar::joinGroup(RedPointToolButton *button, int id, bool checkable)
{
    button->setCheckable(checkable);
    // A plain button gets no id entry and no connection, so the caller must handle its clicks.
    if (!checkable)
        return;
    // Ids have to differ: a second button with the same id takes the first one's place here.
    m_buttons[id] = button;
    // A click (or Space on the focused button) checks it and no other; a
    // click on the checked one leaves it checked.
    connect(button, &QAbstractButton::clicked, this, [this, id] {
        // Checked first, so that a receiver of the signal already gets the new id from
        // getCurrCheckId.
        setCheckId(id);
        slotsButtonClick(id);
    });
}

int SideBar::getCurrCheckId() const
{
    for (const auto &entry : m_buttons) {
        if (entry.second->isChecked())
            return entry.first;
    }
    // No button is checked; -1 is therefore no usable id.
    return -1;
}

bool SideBar::isCheck(int id) const
{
    const auto it = m_buttons.find(id);
    return it != m_buttons.end() && it->second->isChecked();
}

void SideBar::setCheckId(int id)
{
    const auto it = m_buttons.find(id);
    // An unknown id leaves the present check alone.
    if (it == m_buttons.end())
        return;
    for (const auto &entry : m_buttons)
        entry.second->setChecked(entry.first == id);
}

void SideBar::setAllUnCheck()
{
    // setChecked does not emit clicked, so no signalClickButton follows.
    for (const auto &entry : m_buttons)
        entry.second->setChecked(false);
}

void SideBar::slotsButtonClick(int id)
{
    emit signalClickButton(id);
}
