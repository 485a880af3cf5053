/*
 * Shows records as a scrolling column of item widgets and keeps m_items in the order of that
 * column. Items enter at either end through addItem, which also wires their signals: selecting one
 * resets the top frames of the others, and signalMsgAleadyZG takes its item out of the list. The
 * current user is stored so that items added later get it too. Reaching the end of the scroll bar
 * is reported by a signal.
 */
#include "asexposewnd.h"

#include "asitemwnd.h"
#include "astopframe.h"

#include <QDebug>
#include <QGridLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <algorithm>

// Builds and holds the widget tree: the scroll area contains frame, and the inner layout v
// receives the items.
struct ASExposeWnd::Form
{
    QGridLayout *gridLayout = nullptr;
    QScrollArea *scrollArea = nullptr;
    QWidget *scrollAreaWidgetContents = nullptr;
    QGridLayout *contentsGrid = nullptr;
    QVBoxLayout *vv = nullptr;
    QFrame *frame = nullptr;
    QGridLayout *frameGrid = nullptr;
    QVBoxLayout *column = nullptr;
    QVBoxLayout *v = nullptr;

    void setupUi(QFrame *owner)
    {
        if (owner->objectName().isEmpty())
            owner->setObjectName(QStringLiteral("ExposeWnd"));
        owner->resize(503, 490);
        owner->setWindowTitle(QStringLiteral("Frame"));
        owner->setFrameShape(QFrame::StyledPanel);
        owner->setFrameShadow(QFrame::Raised);

        gridLayout = new QGridLayout(owner);
        gridLayout->setContentsMargins(0, 0, 0, 0);
        gridLayout->setSpacing(0);
        scrollArea = new QScrollArea(owner);
        scrollArea->setObjectName(QStringLiteral("scrollArea"));
        scrollArea->setWidgetResizable(true);
        scrollAreaWidgetContents = new QWidget;
        scrollAreaWidgetContents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
        contentsGrid = new QGridLayout(scrollAreaWidgetContents);
        contentsGrid->setContentsMargins(0, 0, 0, 0);
        contentsGrid->setSpacing(0);
        vv = new QVBoxLayout;
        vv->setObjectName(QStringLiteral("vv"));
        vv->setSpacing(0);
        frame = new QFrame(scrollAreaWidgetContents);
        frame->setObjectName(QStringLiteral("frame"));
        frame->setFrameShape(QFrame::StyledPanel);
        frame->setFrameShadow(QFrame::Raised);
        frameGrid = new QGridLayout(frame);
        frameGrid->setContentsMargins(0, 0, 0, 0);
        frameGrid->setSpacing(0);
        column = new QVBoxLayout;
        v = new QVBoxLayout;
        v->setObjectName(QStringLiteral("v"));
        column->addLayout(v);
        // The expanding spacer below v takes the spare height, so a few items stay at the top.
        column->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
        frameGrid->addLayout(column, 0, 0);
        vv->addWidget(frame);
        contentsGrid->addLayout(vv, 0, 0);
        scrollArea->setWidget(scrollAreaWidgetContents);
        gridLayout->addWidget(scrollArea, 0, 0);
    }
};

ASExposeWnd::ASExposeWnd(int listType, QWidget *parent)
    : QFrame(parent)
    , m_form(new Form)
    , m_listType(listType)
{
    m_form->setupUi(this);
    // Replaces the name setupUi gives to an unnamed frame, so it must come after that call.
    setObjectName(QStringLiteral("ASExposeWnd"));
    QScrollBar *bar = m_form->scrollArea->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) {
        // valueChanged also fires when a shrinking range pulls the value down to the new maximum,
        // so this can trigger without the user scrolling.
        if (value == bar->maximum())
            emit signalScrollMaximumValueTrigger(value);
    });
}

ASExposeWnd::~ASExposeWnd()
{
    clearItems();
}

QScrollArea *ASExposeWnd::scrollArea() const
{
    return m_form->scrollArea;
}

void ASExposeWnd::addItem(const AssertStkData &data, bool front)
{
    qDebug() << Q_FUNC_INFO << "bfront:" << front;
    // This number suits an item added at the end; after an insertion in front the whole list is
    // renumbered below.
    auto *item = new ASItemWnd(m_items.size() + 1, m_listType, data, m_form->frame);
    item->setCurrentUser(m_customer);
    m_form->v->insertWidget(front ? 0 : m_form->v->count(), item);
    connect(item, &ASItemWnd::signalRecentItemSelect, this, &ASExposeWnd::slotRecentItemSelected);
    connect(item, &ASItemWnd::signalMsgAleadyZG, this, [this](qint64 msgid) {
        emit signalMsgAleadyZG(msgid);
        // A receiver of the signal may already have removed the item, so the list is asked again.
        if (hasItem(msgid))
            removeItem(msgid);
    });
    if (!front) {
        m_items.append(item);
        return;
    }
    m_items.prepend(item);
    // With two items in the list the new one is created as 3, then becomes 1, and the old ones
    // become 2 and 3.
    qint64 index = 1;
    for (ASItemWnd *each : qAsConst(m_items))
        each->setIndex(index++);
}

void ASExposeWnd::addItems(const QList<AssertStkData> &records, bool front)
{
    QList<AssertStkData> list = records;
    // Inserting in front turns the order round, so the list is reversed first: for A, B, C the
    // calls go C, B, A and the column reads A, B, C.
    if (front)
        std::reverse(list.begin(), list.end());
    for (const AssertStkData &data : qAsConst(list))
        addItem(data, front);
}

void ASExposeWnd::clearItems()
{
    // The member list is emptied before the items are destroyed, so nothing called during their
    // destruction can find a dying pointer in it.
    const QList<ASItemWnd *> items = m_items;
    m_items.clear();
    qDeleteAll(items);
}

void ASExposeWnd::setCurrentUser(quint64 uid)
{
    m_customer = uid;
    for (ASItemWnd *item : qAsConst(m_items))
        item->setCurrentUser(uid);
}

bool ASExposeWnd::hasItem(qint64 msgId) const
{
    return std::any_of(m_items.cbegin(), m_items.cend(), [msgId](const ASItemWnd *item) {
        return item->requestId() == msgId;
    });
}

bool ASExposeWnd::removeItem(qint64 msgId)
{
    for (int i = 0; i < m_items.size(); ++i) {
        if (m_items.at(i)->requestId() == msgId) {
            // deleteLater is needed because the removal can run inside a signal of this very item.
            // The list forgets the item at once, the widget goes later.
            m_items.takeAt(i)->deleteLater();
            return true;
        }
    }
    return false;
}

void ASExposeWnd::slotRecentItemSelected(qint64 index)
{
    for (ASItemWnd *item : qAsConst(m_items)) {
        ASTopFrame *top = item->topFrame();
        // The selected item keeps its state; another one is reset only if it is set.
        if (item->index() != index && top->isTopClick())
            top->setTopClick(false);
    }
}
