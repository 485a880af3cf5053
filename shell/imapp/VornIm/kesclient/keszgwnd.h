#pragma once

#include "basepage.h"
#include "immsgmanager/imrecords.h"
#include "vornim_global.h"

#include <memory>

class QFrame;
class QPushButton;
class QStackedWidget;

namespace Imx {

class ChatPanel;
class KesLeftTitleBar;
class KesZGTipsFrame;
class UserConverstationPanel;

// The customer's chat page: the heading and the conversations with the
// firm's advisers on the left, the picked conversation on the right. The
// diagnosis conversation carries a "我要诊股" bar and shows a hint page until
// the customer has seen a diagnosis history. GUI thread only.
class VORNIM_EXPORT KesZGWnd : public BasePage
{
    Q_OBJECT

public:
    static constexpr int kHintIndex = 0;
    static constexpr int kChatIndex = 1;

    explicit KesZGWnd(QWidget *parent = nullptr, QString name = QString());
    ~KesZGWnd() override;

    void afterActive() override;
    void afterDeactive() override;

    void setCurrUserId(quint64 uid, int role);
    void setRecentSession(int role);

    ChatPanel *chatPanel() const { return m_chatPanel; }
    UserConverstationPanel *conversationPanel() const { return m_convPanel; }
    KesLeftTitleBar *leftTitleBar() const { return m_leftTitle; }
    KesZGTipsFrame *tipsFrame() const { return m_tips; }
    QStackedWidget *stack() const { return m_stack; }
    QFrame *bottomFrame() const { return m_bottom; }
    QPushButton *diagnosisButton() const { return m_zgButton; }
    int role() const { return m_role; }

public slots:
    void msgNoticeCallBack(unsigned int reqId, const MsgNotice &notice);
    void slotIWantZGBtnClicked();
    void slotSendMsgSuccess(qulonglong uid, int role);

private slots:
    void slotPickConversation(quint64 uid, int role);
    void slotGetMessageSucess(bool isZGFlag);

private:
    void chainTabStops();

    struct Form;
    std::unique_ptr<Form> m_form;
    ChatPanel *m_chatPanel = nullptr;
    KesLeftTitleBar *m_leftTitle = nullptr;
    UserConverstationPanel *m_convPanel = nullptr;
    QPushButton *m_zgButton = nullptr;
    KesZGTipsFrame *m_tips = nullptr;
    QStackedWidget *m_stack = nullptr;
    QFrame *m_bottom = nullptr;
    int m_role = 0;
    int m_zgPageIndex = kHintIndex;
    bool m_historySeen = false;
};

} // namespace Imx
