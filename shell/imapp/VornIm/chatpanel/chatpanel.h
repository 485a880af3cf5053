#pragma once

#include "basewidget.h"
#include "immsgmanager/imrecords.h"
#include "vornim_global.h"

class HistoryFacePanel;

namespace Imx {

class ChatPanelTitel;
class TextEditWidget;

// Right-hand part of both chat pages: the title naming the peer, the
// conversation body and, beside it, the history side panel that the title's
// buttons open. The host page says which peer to show and forwards that
// peer's notices.
class VORNIM_EXPORT ChatPanel : public BaseWidget
{
    Q_OBJECT

public:
    static constexpr int kHistoryWidth = 300;
    // The conversation keeps at least this much beside the history panel:
    // narrower, its bubbles no longer fit.
    static constexpr int kMinConversationWidth = 480;
    static constexpr int kTitleHeight = 80;

    explicit ChatPanel(QWidget *parent = nullptr, QString name = QString());
    ~ChatPanel() override;

    qulonglong currentUserId() const { return m_uid; }
    TextEditWidget *sessionWidget() const { return m_session; }
    ChatPanelTitel *title() const { return m_title; }
    HistoryFacePanel *historyPanel() const { return m_history; }

    void forwardMsgNotice(const MsgNotice &notice);
    void forwardReadedNotice(unsigned int reqId, const MsgReadedNotice &notice);

    void afterActive() override;
    void afterDeactive() override;

signals:
    void signalSendMsgSuccess(qulonglong userId, int role);

public slots:
    void slotChangeUserId(qulonglong userId, int role);
    void slotHideRightWnd();
    void slotSwitchRightWndType(int type);
    void slotSendMsgSuccess(qulonglong userId, int role);
    void slotItemClicked(qlonglong svrmsgid, uint timestamp);

private:
    void makeRoomForHistory();

    HistoryFacePanel *m_history = nullptr;
    TextEditWidget *m_session = nullptr;
    ChatPanelTitel *m_title = nullptr;
    qulonglong m_uid = 0;
};

} // namespace Imx
