/*
 * Declares a column of two conversation lists that reports picks from either through one signal.
 * Its owner passes message events and activation in, and the panel hands them on to the lists.
 */
#pragma once

#include "basewidget.h"
#include "immsgmanager/imrecords.h"
#include "vornim_global.h"

#include <QList>

class PushButtonWithImgText;

namespace Imx {

class CustomerConversationListView;
class KesZGWnd;

// The customer's conversation column: current advisers on top, former ones
// folded behind the " 历史" toggle.
class VORNIM_EXPORT UserConverstationPanel : public BaseWidget
{
    Q_OBJECT

public:
    explicit UserConverstationPanel(KesZGWnd *parent);

    void msgNoticeCallBack(const MsgNotice &notice);
    void sendMsgSuccess(quint64 uid, int role);

    void afterActive() override;
    void afterDeactive() override;

    CustomerConversationListView *adviserList() const { return m_adviserList; }
    CustomerConversationListView *historyList() const { return m_historyList; }
    PushButtonWithImgText *toggleButton() const { return m_toggle; }
    // Returns a copy of the list, but the pointers still refer to the panel's own widgets.
    QList<QWidget *> toggledLines() const { return m_toggledLines; }

signals:
    void signalChangeUserId(quint64 userId, int role);

public slots:
    // To be reached through a signal of one of the two lists, since it relies on sender().
    void slotChangeUserId(quint64 userId, int role);
    void onClickControlView();
    void slotReadMsg(quint64 uid, int role);

private:
    CustomerConversationListView *m_adviserList = nullptr;
    CustomerConversationListView *m_historyList = nullptr;
    PushButtonWithImgText *m_toggle = nullptr;
    // Separator lines shown and hidden together with the toggle.
    QList<QWidget *> m_toggledLines;
};

} // namespace Imx
