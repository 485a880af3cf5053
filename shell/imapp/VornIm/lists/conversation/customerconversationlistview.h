#pragma once

#include "lists/conversation/conversationlistview.h"

namespace Imx {

class CustomerConversationListProvider;

// One of the customer's two conversation lists (mode 1 or 0). It grows with
// its rows instead of scrolling.
class VORNIM_EXPORT CustomerConversationListView : public ConversationListView
{
    Q_OBJECT

public:
    CustomerConversationListView(int mode, QWidget *parent = nullptr, const QString &path = QString());

    int mode() const { return m_mode; }
    int conversationCount() const;
    void changeUserId(quint64 uid);

    void msgNoticeCallBack(const MsgNotice &notice) override;
    void sendMsgSuccess(quint64 uid, int role) override;
    void afterActive() override;
    void afterDeactive() override;
    // The window goes out of sight for a while (its link dropped) and comes
    // back with the conversation that is open now, not the newest one.
    void keepOpenConversation() { m_keepOpen = true; }

    bool selectionCleared() const { return m_selectionCleared; }

public slots:
    void slotReadMsg(quint64 uid, int role) override;
    void itemClicked(const QModelIndex &index) override;
    void slotModelReset() override;

private:
    CustomerConversationListProvider *customerProvider() const;

    bool m_selectionCleared = false;
    bool m_keepOpen = false;
    int m_mode;
};

} // namespace Imx
