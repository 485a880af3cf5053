/*
 * Stacks two conversation lists in one scroll area and makes them act as a single selection. A
 * pick in either list clears the other and is sent on as signalChangeUserId. Read marks, notices
 * and sent messages always reach the adviser list, but the history list only while it is visible.
 * That visibility is itself the folded state, so no separate flag has to be kept in step.
 */
#include "userconverstationpanel.h"

#include "keszgwnd.h"
#include "lists/conversation/customerconversationlistview.h"
#include "pushbuttonwithimgtext.h"
#include "vornline.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace Imx {

namespace {
// The largest quint64 value, handed to the list that was not picked in place of a user id.
constexpr quint64 kNoSelection = ~quint64(0);
}

UserConverstationPanel::UserConverstationPanel(KesZGWnd *parent)
    : BaseWidget(parent, QString())
{
    auto *inner = new BaseWidget(this, QString());
    inner->setObjectName(QStringLiteral("panel"));

    m_adviserList = new CustomerConversationListView(1, inner);
    m_historyList = new CustomerConversationListView(0, inner);
    m_historyList->hide();
    connect(m_adviserList, &ConversationListView::signalChangeUserId, this,
            &UserConverstationPanel::slotChangeUserId);
    connect(m_historyList, &ConversationListView::signalChangeUserId, this,
            &UserConverstationPanel::slotChangeUserId);

    m_toggle = new PushButtonWithImgText(inner);
    m_toggle->setObjectName(QStringLiteral("button"));
    m_toggle->setTextImgInterval(11);
    m_toggle->setMargin(QMargins(19, 0, 0, 0));
    m_toggle->setTextAlign(Qt::AlignLeft | Qt::AlignVCenter);
    m_toggle->setTextEx(QStringLiteral(" 历史"));
    m_toggle->setTextImgPos(PushButtonWithImgText::ImgLeft);
    m_toggle->setFixedSize(260, 65);
    m_toggle->setCheckableEx(true);
    m_toggle->setCheckedEx(false);
    connect(m_toggle, &PushButtonWithImgText::clickedEx, this, &UserConverstationPanel::onClickControlView);

    auto *line = new VornLine(inner, QStringLiteral("customerConvLine"));
    auto *toggledLine = new VornLine(inner, QStringLiteral("customerConvLine"));
    m_toggledLines << toggledLine;

    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_adviserList);
    column->addWidget(line);
    column->addWidget(m_toggle);
    column->addWidget(toggledLine);
    column->addWidget(m_historyList);
    // The scroll area resizes this column to fill its viewport; the stretch takes the spare height
    // and keeps the lists at the top.
    column->addStretch(1);

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("sa"));
    // Only a frame around the lists: they and the toggle take the keys.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    scroll->setWidgetResizable(true);
    scroll->setWidget(inner);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(scroll);
}

void UserConverstationPanel::slotChangeUserId(quint64 userId, int role)
{
    // The sender tells which list was picked, so this works only as a slot of the two lists. A
    // plain call outside signal delivery has no sender and is ignored, as is a signal from a list
    // that is not visible.
    auto *list = qobject_cast<CustomerConversationListView *>(sender());
    if (!list || (list != m_adviserList && list != m_historyList) || !list->isVisible())
        return;
    if (list == m_adviserList) {
        if (m_historyList->isVisible())
            m_historyList->changeUserId(kNoSelection);
    } else {
        m_adviserList->changeUserId(kNoSelection);
    }
    emit signalChangeUserId(userId, role);
}

// The history list is shown before it is activated because slotChangeUserId ignores hidden lists:
// a pick signalled during activation would otherwise be lost. Folding runs the other way round,
// deactivating first.
void UserConverstationPanel::onClickControlView()
{
    if (m_historyList->isVisible()) {
        m_historyList->afterDeactive();
        m_historyList->hide();
    } else {
        m_historyList->show();
        m_historyList->afterActive();
    }
}

void UserConverstationPanel::slotReadMsg(quint64 uid, int role)
{
    m_adviserList->slotReadMsg(uid, role);
    if (m_historyList->isVisible())
        m_historyList->slotReadMsg(uid, role);
}

void UserConverstationPanel::msgNoticeCallBack(const MsgNotice &notice)
{
    m_adviserList->msgNoticeCallBack(notice);
    if (m_historyList->isVisible())
        m_historyList->msgNoticeCallBack(notice);
}

void UserConverstationPanel::sendMsgSuccess(quint64 uid, int role)
{
    m_adviserList->sendMsgSuccess(uid, role);
    if (m_historyList->isVisible())
        m_historyList->sendMsgSuccess(uid, role);
}

void UserConverstationPanel::afterActive()
{
    m_adviserList->afterActive();
    // With no former conversations there is nothing to unfold, so the toggle and its line
    // disappear; they return once the count is above zero.
    if (m_historyList->conversationCount() == 0) {
        m_toggle->hide();
        // qAsConst keeps the loop from detaching the shared QList.
        for (QWidget *line : qAsConst(m_toggledLines))
            line->hide();
    } else if (m_toggle->isHidden()) {
        // isHidden tests the toggle's own flag, whereas isVisible would also be false while a
        // parent is hidden.
        m_toggle->show();
        for (QWidget *line : qAsConst(m_toggledLines))
            line->show();
    }
    // A history list left open is folded again on activation, and the toggle is unchecked to
    // match. Both tests need the whole panel to be on screen.
    if (m_historyList->isVisible() && m_toggle->isVisible()) {
        m_toggle->setCheckedEx(false);
        m_historyList->hide();
    }
}

void UserConverstationPanel::afterDeactive()
{
    m_adviserList->afterDeactive();
    // A folded list was already deactivated by onClickControlView when the user closed it.
    if (m_historyList->isVisible())
        m_historyList->afterDeactive();
}

} // namespace Imx
