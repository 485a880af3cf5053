#include "lists/conversation/conversationlistview.h"

#include "datamgr/iminnerdatamgr.h"
#include "lists/conversation/conversationlistprovider.h"
#include "lists/conversation/conversationmodel.h"
#include "lists/delegates/conversationitemdelegate.h"
#include "records/itemroles.h"
#include "userinfopart/userinfowidget.h"

#include "vorncfg.h"

#include <QItemSelectionModel>
#include <QScrollBar>

namespace Imx {

namespace {
constexpr quint64 kNoUser = ~quint64(0);
constexpr int kAdviserSide = 4;
constexpr quint32 kAnyRole = 0xFFFFFFFFu;
} // namespace

ConversationListView::ConversationListView(QWidget *parent, const QString &path)
    : ImBaseListView(parent, path)
{
    setFocusPolicy(Qt::NoFocus);
    build(new ConversationListProvider(this));
    connect(ImInnerDataMgr::instance(), &ImInnerDataMgr::signalChangeUnreadMsg, this,
            &ConversationListView::slotChangeUnreadMsg);
}

ConversationListView::ConversationListView(QWidget *parent, const QString &path, ConversationListProvider *provider)
    : ImBaseListView(parent, path)
{
    provider->setParent(this);
    build(provider);
}

void ConversationListView::build(ConversationListProvider *provider)
{
    // The rows are drawn in light text for a dark list; the skins give the
    // list that background by this name, whatever they give other lists.
    setObjectName(QStringLiteral("imConversationList"));
    m_model = new ConversationModel(this);
    setModel(m_model);
    auto *delegate = new ConversationItemDelegate(this);
    connect(delegate, &ConversationItemDelegate::clickUserHead, this, &ConversationListView::slotClickUserHead);
    setItemDelegate(delegate);
    m_provider = provider;
    m_provider->setModel(m_model);
    m_selection = new QItemSelectionModel(m_model, this);
    setSelectionModel(m_selection);

    connect(this, &QAbstractItemView::clicked, this, &ConversationListView::itemClicked);
    connect(m_model, &QAbstractItemModel::modelReset, this, &ConversationListView::slotModelReset);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &ConversationListView::slotCurrentRangeChanged);
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, &ConversationListView::slotCurrentRangeChanged);
}

UserInfoWidget *ConversationListView::userCard() const
{
    return m_userCard;
}

void ConversationListView::hideUserCard()
{
    if (m_userCard)
        m_userCard->hide();
}

ConversationListView::~ConversationListView()
{
    delete m_userCard;
}

// The provider counts rows. A list scrolled by pixels (the customer's, laid
// out at its full height inside a scroll area, whose frame leaves a few
// pixels to scroll once its last row is clicked) has a bar that counts
// pixels: a row range read from it would name rows that are not there, and
// what they say (an unread badge gone) would never be drawn.
int ConversationListView::visibleFirst() const
{
    const int value = verticalScrollBar()->value();
    return verticalScrollMode() == ScrollPerPixel ? value / shownRowHeight() : value;
}

int ConversationListView::visibleCount() const
{
    const int page = verticalScrollBar()->pageStep();
    // With a row cut at either end.
    return verticalScrollMode() == ScrollPerPixel ? page / shownRowHeight() + 2 : page + 1;
}

int ConversationListView::shownRowHeight() const
{
    return qMax(1, sizeHintForRow(0));
}

void ConversationListView::passVisibleRange()
{
    m_provider->setVisibleRange(visibleFirst(), visibleCount());
}

void ConversationListView::afterActive()
{
    m_activated = true;
    m_provider->refresh();
}

void ConversationListView::afterDeactive()
{
    m_provider->deactivate();
    hideUserCard();
}

void ConversationListView::slotModelReset()
{
    if (m_model->rowCount() == 0)
        return;
    followCurrent();
}

void ConversationListView::followCurrent()
{
    if (m_currentUid == kNoUser) {
        const QModelIndex first = m_model->index(0, 0);
        m_selection->select(first, QItemSelectionModel::Select | QItemSelectionModel::Current);
        setCurrentIndex(first);
        m_currentUid = first.data(UidRole).toULongLong();
        m_currentRole = int(first.data(RoleCodeRole).toUInt());
        m_model->setCurrentUser(m_currentUid, m_currentRole);
        m_activated = false;
        passVisibleRange();
        emit signalChangeUserId(m_currentUid, m_currentRole);
        return;
    }
    // The open conversation is looked up by its key in the model itself, and
    // a reset that lacks it leaves the chat where it is.
    int row = m_model->rowOfKey(ConversationModel::keyOf(m_currentUid, quint32(m_currentRole)));
    if (row < 0)
        row = m_model->rowOfKey(ConversationModel::keyOf(m_currentUid, kAnyRole));
    if (row < 0) {
        if (m_activated) {
            m_activated = false;
            passVisibleRange();
        }
        return;
    }
    const QModelIndex match = m_model->index(row, 0);
    m_selection->select(match, QItemSelectionModel::Select | QItemSelectionModel::Current);
    if (!m_activated)
        return;
    setCurrentIndex(match);
    m_activated = false;
    passVisibleRange();
    emit signalChangeUserId(m_currentUid, m_currentRole);
}

void ConversationListView::slotCurrentRangeChanged()
{
    passVisibleRange();
}

void ConversationListView::msgNoticeCallBack(const MsgNotice &notice)
{
    const int first = visibleFirst();
    const int count = visibleCount();
    const QVector<UserItem> &rows = m_provider->conversations();
    for (int i = std::max(0, first); i < std::min(rows.size(), first + count); ++i) {
        if (rows.at(i).uid == notice.fromuid) {
            m_provider->setVisibleRange(first, count);
            return;
        }
    }
    m_provider->openConversation(notice.fromuid, true);
}

void ConversationListView::readedStatusNoticeCallBack(const MsgReadedNotice &)
{
    passVisibleRange();
}

void ConversationListView::sendMsgSuccess(quint64, int)
{
    passVisibleRange();
}

void ConversationListView::setCurrentUser(quint64 uid)
{
    m_currentUid = uid;
    m_model->setCurrentUser(uid, m_currentRole);
    // The opened conversation goes into the model too, so that the reset
    // that follows finds it and keeps it open.
    m_provider->openConversation(uid, true);
    if (m_userCard && m_userCard->isVisible())
        m_userCard->hide();
}

void ConversationListView::slotReadMsg(quint64 uid, int role)
{
    ImInnerDataMgr *cache = ImInnerDataMgr::instance();
    if (role == 1)
        cache->setDagnosticUnReaded(uid, 0);
    else
        cache->setNormalMsgUnReaded(uid, 0);
    m_provider->setUnreadCount(uid, 0, role);
}

void ConversationListView::slotClickUserHead(qint64 uid)
{
    if (Vorncfg::getInstance()->getImType() != kAdviserSide)
        return;
    if (!m_userCard)
        m_userCard = new UserInfoWidget(nullptr);
    m_userCard->setUserID(quint64(uid));
    m_userCard->show();
}

void ConversationListView::slotChangeUnreadMsg()
{
    if (Vorncfg::getInstance()->getImType() != kAdviserSide || !m_unreadSyncPending)
        return;
    const QMap<quint64, int> unread = ImInnerDataMgr::instance()->getnormalMsgUnReadedMap();
    if (unread.isEmpty())
        return;
    m_unreadSyncPending = false;
    ImInnerDataMgr::instance()->apendConversationVec(unread.keys().toVector());
    afterActive();
}

void ConversationListView::itemClicked(const QModelIndex &index)
{
    const quint64 uid = index.data(UidRole).toULongLong();
    const int role = int(index.data(RoleCodeRole).toUInt());
    if ((uid == m_currentUid && role == m_currentRole) || uid == 0)
        return;
    m_currentUid = uid;
    m_currentRole = role;
    m_model->setCurrentUser(uid, role);
    emit signalChangeUserId(uid, role);
}

} // namespace Imx
