#include "sidebar.h"

#include "redpointtoolbutton.h"
#include "vornline.h"

#include <QButtonGroup>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr auto kTopMargin = 9;
constexpr auto kLogoSpacing = 11;

} // namespace

SideBar::SideBar(QWidget *parent, const QString &path)
    : BaseWidget(parent, path)
    , m_pButtonGroup(new QButtonGroup(this))
    , m_pLayout(new QVBoxLayout())
{
    m_pButtonGroup->setExclusive(true);
    m_pLayout->setContentsMargins(0, kTopMargin, 0, 0);
    m_pLayout->setSpacing(0);
    setLayout(m_pLayout);
    connect(m_pButtonGroup, &QButtonGroup::idClicked, this, &SideBar::slotsButtonClick);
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
    m_pLayout->addWidget(button);
    return button;
}

void SideBar::joinGroup(RedPointToolButton *button, int id, bool checkable)
{
    button->setCheckable(checkable);
    if (!checkable)
        return;
    m_pButtonGroup->addButton(button, id);
    m_buttons[id] = button;
}

int SideBar::getCurrCheckId() const
{
    return m_pButtonGroup->checkedId();
}

bool SideBar::isCheck(int id) const
{
    return m_pButtonGroup->checkedButton() && m_pButtonGroup->checkedId() == id;
}

void SideBar::setCheckId(int id)
{
    if (m_buttons.find(id) == m_buttons.end())
        return;
    if (QAbstractButton *button = m_pButtonGroup->button(id))
        button->setChecked(true);
}

void SideBar::setAllUnCheck()
{
    QAbstractButton *checked = m_pButtonGroup->checkedButton();
    if (!checked)
        return;
    m_pButtonGroup->setExclusive(false);
    checked->setChecked(false);
    m_pButtonGroup->setExclusive(true);
}

void SideBar::slotsButtonClick(int id)
{
    emit signalClickButton(id);
}
