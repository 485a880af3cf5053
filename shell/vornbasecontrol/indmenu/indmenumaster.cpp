/*
 * Joins an IndItem row with a popup menu for the items that do not fit. Changes to the list go
 * straight into the row's fields. A press comes back through onTextClicked(), which either passes
 * the item on or opens the menu, and a menu choice ends in the same signalItemClicked.
 */
#include "indmenumaster.h"

#include "indmenu/inditem.h"
#include "indmenu/ui_indmenu.h"

#include <QAction>
#include <QDebug>
#include <QMenu>

#include <algorithm>

IndMenuMaster::IndMenuMaster(const QStringList &items, QWidget *parent)
    : QWidget(parent)
    , m_ui(new Ui::IndMenu)
{
    m_ui->setupUi(this);
    m_ui->horizontalLayout->setContentsMargins(0, 0, 0, 0);
    m_ui->horizontalLayout->setSpacing(0);
    m_menu = new QMenu(this);
    // Created without a parent; adding it to the layout makes this widget its parent and so its
    // owner.
    m_item = new IndItem();
    m_ui->horizontalLayout->addWidget(m_item, 1);
    addItem(items);
    connect(m_menu, &QMenu::triggered, this, &IndMenuMaster::onMenuTriggered);
    connect(m_item, &IndItem::signalTextClicked, this, &IndMenuMaster::onTextClicked);
}

// Creates neither row nor menu, so the null checks on m_item turn the list methods into no-ops.
IndMenuMaster::IndMenuMaster(QWidget *parent)
    : QWidget(parent)
{
}

IndMenuMaster::~IndMenuMaster()
{
    delete m_ui;
    delete m_menu;
}

void IndMenuMaster::addItem(const QString &text)
{
    if (!m_item)
        return;
    m_item->m_items.append(text);
}

void IndMenuMaster::addItem(const QStringList &list)
{
    if (!m_item || list.isEmpty())
        return;
    for (const QString &text : list)
        m_item->m_items.append(text);
    // Selects the first item of the whole list, not the first one just added.
    setCurrentItem(m_item->m_items.first());
}

void IndMenuMaster::insertItem(int index, const QString &text)
{
    if (!m_item || m_item->m_items.contains(text))
        return;
    // A negative index, or one at or past the end, appends instead.
    if (index >= 0 && index < m_item->m_items.size())
        m_item->m_items.insert(index, text);
    else
        m_item->m_items.append(text);
}

void IndMenuMaster::removeItem(const QString &text)
{
    if (!m_item)
        return;
    m_item->m_items.removeAll(text);
}

QString IndMenuMaster::currentItem() const
{
    return m_item ? m_item->currentItem() : QString();
}

// Has the effect of IndItem::setCurrentItem() with silent set: no signal is sent, and the text is
// not checked against the list.
void IndMenuMaster::setCurrentItem(const QString &text)
{
    qDebug() << Q_FUNC_INFO << "text:" << text;
    if (!m_item)
        return;
    m_item->m_pending = true;
    m_item->m_silent = true;
    m_item->m_resized = false;
    m_item->m_pressedText = text;
    m_item->m_current = text;
    m_item->update();
}

void IndMenuMaster::onTextClicked(int kind, int index, const QString &text, const QPoint &pos)
{
    if (!IndItem::moreLabels().contains(text)) {
        emit signalItemClicked(text);
        return;
    }
    m_item->init();
    m_menu->clear();
    if (kind == 1) {
        // With three items of which the last is hidden, index is 2 and the menu gets that one
        // alone; max() turns an index of -1 into the full list.
        for (int i = std::max(index, 0); i < m_item->m_items.size(); ++i)
            m_menu->addAction(m_item->m_items.at(i));
    }
    m_menu->move(pos);
    // show() returns at once; the choice arrives later in onMenuTriggered().
    m_menu->show();
}

void IndMenuMaster::onMenuTriggered(QAction *action)
{
    emit signalItemClicked(action->text());
}
