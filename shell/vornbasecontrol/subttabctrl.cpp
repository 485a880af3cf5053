/*
 * Lays out a row of tabs and moves those that do not fit into a menu behind a More button. m_items
 * holds the full list in order; resizeTab rebuilds the strip, the menu and the two maps of hidden
 * items from it, on request and at every resize. A choice comes from the strip through
 * slotTabChangeId or from the menu through slotMenuActionTriggered; both record it in m_current
 * and emit currentButtonChanged. m_current carries the selection over a rebuild, which clears the
 * strip.
 */
#include "subttabctrl.h"

#include "morebutton.h"
#include "vornline.h"

#include <QAction>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QSet>

#include <algorithm>

namespace {
constexpr auto kCaptionPixelSize = 12;
constexpr auto kMeasuredPaddingPx = 20;
constexpr auto kMoreCaptionPaddingPx = 40;
// Caption of the More button while no hidden item is current. currentButton() looks hidden items
// up by the button's caption, so an item must not use this text itself.
const char *const kMoreText = "更多";
} // namespace

SubtTabCtrl::SubtTabCtrl(QWidget *parent, const QString &tabName, const QString &moreName, int defaultWidth,
                         int height)
    : BaseWidget(parent, QString())
    , m_defaultWidth(defaultWidth)
{
    setFixedHeight(height);
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);

    m_tab = new CSubTab(this);
    if (!tabName.isEmpty())
        m_tab->setObjectName(tabName);
    m_moreBtn = new MoreButton(QString::fromUtf8(kMoreText), this);
    m_moreBtn->setObjectName(moreName);
    m_moreBtn->setCheckable(true);
    m_menu = new QMenu(this);
    m_moreBtn->setMenu(m_menu);
    m_layout->addWidget(m_tab);
    m_layout->addWidget(m_moreBtn);

    connect(m_tab, &CSubTab::currentButtonChanged, this, &SubtTabCtrl::slotTabChangeId);
    connect(m_tab, &CSubTab::rightKeyClicked, this, &SubtTabCtrl::rightKeyClicked);
    connect(m_menu, &QMenu::triggered, this, &SubtTabCtrl::slotMenuActionTriggered);
    connect(m_moreBtn, &QPushButton::clicked, this, &SubtTabCtrl::slotButtonClic);
}

// Measures with a fixed font and pixel size, not with the font a button really has, so both must
// agree with the style the tabs are drawn in.
int SubtTabCtrl::captionWidth(const QString &text) const
{
    QFont font(QStringLiteral("Source Han Sans CN"));
    font.setPixelSize(kCaptionPixelSize);
    return QFontMetrics(font).boundingRect(text).width();
}

// Only records the item; it appears at the next resizeTab(). A measured caption of 50 px gives 70
// px, one of 30 px gives the default of 60. Unmeasured items keep 0, which the layout reads as the
// default width.
void SubtTabCtrl::addButton(const QString &text, const int &id, bool measure, bool hasLine, int flags)
{
    int width = 0;
    if (measure)
        width = std::max(captionWidth(text) + kMeasuredPaddingPx, m_defaultWidth);
    m_items.append(MenuItem{text, id, width, hasLine, flags});
}

void SubtTabCtrl::addWidget(QWidget *widget)
{
    m_layout->addWidget(widget);
}

void SubtTabCtrl::clearMenu()
{
    // The triggering action may still be on the stack; delete it only later.
    const QList<QAction *> actions = m_menu->actions();
    for (QAction *action : actions) {
        // removeAction() only detaches the action, which the menu still owns, so it has to be
        // deleted as well.
        m_menu->removeAction(action);
        action->deleteLater();
    }
}

void SubtTabCtrl::clear()
{
    m_current = -1;
    m_tab->clear();
    clearMenu();
    m_items.clear();
    m_moreBtn->hide();
}

// Returns how many leading items to show and sets m_moreWidth on the way. At 300 px with six items
// of 60 px, the fifth brings the sum to 300, which already counts as too wide; four are counted
// and one is given up for the More button, leaving three.
int SubtTabCtrl::calMoreBtnDefaultWidth()
{
    const int available = width();
    int sum = 0;
    int count = 0;
    QSet<int> fitting;
    bool allFit = true;
    for (const MenuItem &item : qAsConst(m_items)) {
        sum += item.width ? item.width : m_defaultWidth;
        if (sum >= available) {
            allFit = false;
            break;
        }
        ++count;
        fitting.insert(item.id);
    }
    // If even the first item is too wide this gives -1, and resizeTab() then puts every item in
    // the menu.
    if (!allFit)
        --count;

    if (m_current == -1 || fitting.contains(m_current)) {
        m_moreWidth = m_defaultWidth;
    } else {
        // The current item lies beyond those collected, so the More button shows its caption and
        // must be wide enough: 48 px of text gives 88 px.
        QString currentText;
        for (const MenuItem &item : qAsConst(m_items)) {
            if (item.id == m_current) {
                currentText = item.text;
                break;
            }
        }
        m_moreWidth = captionWidth(currentText) + kMoreCaptionPaddingPx;
    }
    return count;
}

void SubtTabCtrl::resizeTab()
{
    if (m_items.isEmpty())
        return;
    const int shown = std::min(calMoreBtnDefaultWidth(), int(m_items.size()));
    m_tab->clear();
    clearMenu();
    // Both maps must be refilled before setCurrentButton() below, which looks in them for a
    // current item that has no tab.
    m_hiddenById.clear();
    m_hiddenByText.clear();

    for (int i = 0; i < m_items.size(); ++i) {
        const MenuItem &item = m_items.at(i);
        if (i < shown) {
            VornLine *line = nullptr;
            if (item.hasLine) {
                line = new VornLine(Qt::Vertical, m_tab, m_lineInfo.objectName);
                line->setFixedHeight(m_lineInfo.height);
                line->setFixedWidth(m_lineInfo.width);
            }
            QPushButton *button = m_tab->addButton(item.text, item.id, line, item.flags);
            button->setFixedWidth(item.width ? item.width : m_defaultWidth);
        } else {
            m_hiddenById.insert(item.id, item);
            // The caption is the key here, so hidden items need distinct captions; a later equal
            // one replaces the earlier.
            m_hiddenByText.insert(item.text, item);
            m_menu->addAction(item.text);
        }
    }
    if (m_current != -1)
        setCurrentButton(m_current);
    if (!m_hiddenById.isEmpty()) {
        m_moreBtn->setFixedWidth(m_moreWidth);
        m_moreBtn->show();
    } else {
        m_moreBtn->hide();
    }
}

void SubtTabCtrl::setCurrentButton(const int &id)
{
    // Kept even when the id is found nowhere yet: an item added but not laid out is selected by
    // the next resizeTab().
    m_current = id;
    if (m_tab->getButton(id)) {
        m_tab->setCurrentButton(id);
        m_moreBtn->setText(QString::fromUtf8(kMoreText));
        m_moreBtn->setChecked(false);
        return;
    }
    // With no tab checked, currentButton() falls through to the caption of the More button.
    m_tab->setAllUnCheck();
    const auto it = m_hiddenById.constFind(id);
    if (it != m_hiddenById.constEnd()) {
        m_moreBtn->setText(it->text);
        m_moreBtn->setChecked(true);
    }
}

int SubtTabCtrl::currentButton() const
{
    if (m_tab->currentButton() != -1)
        return m_tab->currentButton();
    const auto it = m_hiddenByText.constFind(m_moreBtn->text());
    return it == m_hiddenByText.constEnd() ? -1 : it->id;
}

void SubtTabCtrl::setLineInfo(const SubTabLineInfo &info)
{
    m_lineInfo = info;
}

void SubtTabCtrl::setStretchLastType(CSubTab::StretchLastType type)
{
    // The stretch goes after the widgets added so far; those added later stand to its right.
    if (type == CSubTab::StretchAfter)
        m_layout->addStretch(0);
}

void SubtTabCtrl::setContentsMargins(int left, int top, int right, int bottom)
{
    // Applies to the tab strip alone; the More button and added widgets keep their place at the
    // edges.
    m_tab->setContentsMargins(left, top, right, bottom);
}

QVector<SubtTabCtrl::MenuItem> SubtTabCtrl::getMenuItem() const
{
    return m_items;
}

void SubtTabCtrl::slotTabChangeId(int id)
{
    m_moreBtn->setText(QString::fromUtf8(kMoreText));
    m_moreBtn->setChecked(false);
    // Set before resizeTab(), which reads it for the More button's width and to check the tab
    // again.
    m_current = id;
    // After a menu choice the More button may have been widened for a caption; the rebuild brings
    // it back to the default width.
    if (m_menuChosen) {
        resizeTab();
        m_menuChosen = false;
    }
    emit currentButtonChanged(id);
}

void SubtTabCtrl::slotMenuActionTriggered(QAction *action)
{
    const auto it = m_hiddenByText.constFind(action->text());
    if (it == m_hiddenByText.constEnd())
        return;
    // A copy, because resizeTab() empties the map the iterator points into.
    const MenuItem item = it.value();
    m_tab->setAllUnCheck();
    m_moreBtn->setText(item.text);
    m_moreBtn->setChecked(true);
    m_menuChosen = true;
    m_current = item.id;
    emit currentButtonChanged(item.id);
    resizeTab();
}

void SubtTabCtrl::slotButtonClic(bool)
{
    // The menu is a window of its own, so the button's lower left corner is needed in screen
    // coordinates.
    m_menu->move(m_moreBtn->mapToGlobal(m_moreBtn->rect().bottomLeft()));
    m_menu->show();
}

void SubtTabCtrl::resizeEvent(QResizeEvent *event)
{
    resizeTab();
    BaseWidget::resizeEvent(event);
}
