#pragma once

#include "vornim_global.h"
#include "immsgmanager/imrecords.h"
#include "lists/imbaselistview.h"

#include <QPointer>

class QItemSelectionModel;
class UserInfoWidget;

namespace Imx {

class ConversationListProvider;
class ConversationModel;

// The adviser's recent conversations beside the chat panel. Picking a row
// switches the chat to that peer.
class VORNIM_EXPORT ConversationListView : public ImBaseListView
{
    Q_OBJECT

public:
    explicit ConversationListView(QWidget *parent = nullptr, const QString &path = QString());
    ~ConversationListView() override;

    virtual void msgNoticeCallBack(const MsgNotice &notice);
    void readedStatusNoticeCallBack(const MsgReadedNotice &notice);
    virtual void sendMsgSuccess(quint64 uid, int role);
    void setCurrentUser(quint64 uid);

    void afterActive() override;
    void afterDeactive() override;

    quint64 currentUid() const { return m_currentUid; }
    int currentRole() const { return m_currentRole; }
    ConversationModel *conversationModel() const { return m_model; }
    ConversationListProvider *provider() const { return m_provider; }
    UserInfoWidget *userCard() const;

signals:
    void signalChangeUserId(quint64 userId, int role);

public slots:
    virtual void slotReadMsg(quint64 uid, int role);
    void slotClickUserHead(qint64 uid);
    void slotChangeUnreadMsg();
    virtual void itemClicked(const QModelIndex &index);
    virtual void slotModelReset();
    void slotCurrentRangeChanged();

protected:
    // The customer lists: their own provider, the default focus policy and
    // no pull of unread conversations.
    ConversationListView(QWidget *parent, const QString &path, ConversationListProvider *provider);

    void passVisibleRange();
    // The rows shown, first and count, whatever the bar counts.
    int visibleFirst() const;
    int visibleCount() const;
    void hideUserCard();
    // Selection after a reset while the list has rows.
    void followCurrent();

private:
    void build(ConversationListProvider *provider);
    int shownRowHeight() const;

protected:
    bool m_activated = false;
    bool m_unreadSyncPending = true;
    quint64 m_currentUid = ~quint64(0);
    int m_currentRole = 0;
    ConversationListProvider *m_provider = nullptr;
    ConversationModel *m_model = nullptr;
    QItemSelectionModel *m_selection = nullptr;
    // The customer card the adviser opens from a head picture; no parent.
    QPointer<UserInfoWidget> m_userCard;
};

} // namespace Imx
