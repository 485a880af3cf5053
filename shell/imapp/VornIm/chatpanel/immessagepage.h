#pragma once

#include "basepage.h"
#include "immsgmanager/imrecords.h"
#include "vornim_global.h"

class IMSearchUi;

namespace Imx {

class ChatPanel;
class ConversationListView;

// The adviser's one-to-one chat page: contact search and conversation list
// on the left, the chat panel on the right. A contact chosen in the search
// box is opened by asking the host, over the bus, to show this page for it.
class VORNIM_EXPORT IMMessagePage : public BasePage
{
    Q_OBJECT

public:
    static constexpr int kListWidth = 250;
    static constexpr int kSearchMinWidth = 232;

    explicit IMMessagePage(QWidget *parent = nullptr, QString name = QString());
    ~IMMessagePage() override;

    void recvParam(const DetailPageParam &param, bool activate) override;
    void afterActive() override;
    void afterDeactive() override;
    void onNetIoReady(bool ready) override;

    IMSearchUi *searchBox() const { return m_search; }
    ChatPanel *chatPanel() const { return m_panel; }
    ConversationListView *conversationList() const { return m_list; }

public slots:
    void slotSendMsgSuccess(qulonglong userId, int role);
    void readedStatusNoticeCallBack(unsigned int id, const MsgReadedNotice &data);
    void msgNoticeCallBack(unsigned int id, const MsgNotice &data);
    void slotsTextChanged(qulonglong uid);

private:
    void createWg();
    void updateCustom();

    IMSearchUi *m_search = nullptr;
    ChatPanel *m_panel = nullptr;
    ConversationListView *m_list = nullptr;
};

} // namespace Imx
