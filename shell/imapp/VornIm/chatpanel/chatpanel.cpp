/*
 * Lays out the title, the conversation and the history panel, and carries signals between them. A
 * new peer enters through slotChangeUserId(), which passes id and role to title and conversation
 * and then restarts both. The title's buttons come back as a view type that opens the history for
 * m_uid, and a clicked history item makes the conversation locate that message.
 */
#include "chatpanel.h"

#include "chatpanel/chatpaneltitel.h"
#include "historynavigative/historyfacepanel.h"
#include "immessagepage/texteditwidget.h"
#include "vornline.h"

#include <QHBoxLayout>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace Imx {

ChatPanel::ChatPanel(QWidget *parent, QString name)
    : BaseWidget(parent, name)
{
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);

    m_title = new ChatPanelTitel(this, QString());
    m_title->setFixedHeight(kTitleHeight);
    layout->addWidget(m_title);

    auto *line = new VornLine(Qt::Horizontal, this, QStringLiteral("chatNormaLine"));
    line->setFixedHeight(1);
    layout->addWidget(line);

    auto *body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    m_session = new TextEditWidget(this, QString());
    m_history = new HistoryFacePanel(this);
    m_history->setFixedWidth(kHistoryWidth);
    m_history->hide();
    body->addWidget(m_session);
    body->addWidget(m_history);
    layout->addLayout(body);

    connect(m_history, &HistoryFacePanel::signalItemClicked, this, &ChatPanel::slotItemClicked);
    connect(m_title, &ChatPanelTitel::signalSwitchType, this, &ChatPanel::slotSwitchRightWndType);
    connect(m_session, &TextEditWidget::signalSendMsgSuccess, this, &ChatPanel::slotSendMsgSuccess);
    connect(m_history, &HistoryFacePanel::signalClickPanel, m_session, &TextEditWidget::slotResetChatListDefaultState);
}

ChatPanel::~ChatPanel() = default;

void ChatPanel::forwardMsgNotice(const MsgNotice &notice)
{
    m_session->onMsgNotice(notice);
}

void ChatPanel::forwardReadedNotice(unsigned int reqId, const MsgReadedNotice &notice)
{
    m_session->onReadedNotice(reqId, notice);
}

void ChatPanel::slotChangeUserId(qulonglong userId, int role)
{
    m_session->setRole(role);
    m_uid = userId;
    m_title->setUser(static_cast<qint64>(userId), role);
    m_session->setUserId(static_cast<qint64>(userId));
    // Must come before afterActive(), which refreshes a visible history panel: that panel still
    // holds the previous peer's id, as only slotSwitchRightWndType() gives it m_uid.
    slotHideRightWnd();
    // Drops what was pending for the previous peer and loads the newest page
    // of this one.
    afterDeactive();
    afterActive();
}

void ChatPanel::slotHideRightWnd()
{
    if (!m_history->isHidden())
        m_history->hide();
}

void ChatPanel::slotSwitchRightWndType(int type)
{
    // Room is made only when the panel is about to appear; changing the view of an open one must
    // not widen the window again.
    if (m_history->isHidden()) {
        makeRoomForHistory();
        m_history->show();
    }
    m_history->setUserID(m_uid);
    m_history->setCurrentView(type);
    m_history->refresh();
}

void ChatPanel::makeRoomForHistory()
{
    // A window at its normal size grows by what the conversation would lack,
    // as far as its screen allows; a maximised one keeps its size.
    QWidget *top = window();
    if (!top->isVisible() || top->isMaximized() || top->isFullScreen())
        return;
    // A conversation 600 wide would keep 600 - 300 = 300 beside the history, so 180 are missing
    // and a 1000 wide window asks for 1180. At 780 or more nothing is missing.
    const int missing = kMinConversationWidth - (m_session->width() - kHistoryWidth);
    if (missing <= 0)
        return;
    int width = top->width() + missing;
    // right() is the last column inside the screen, hence the + 1: with columns 0 to 1919 and the
    // window at x = 900, the width is capped at 1020. The cap can fall below the present width;
    // the check that follows then leaves the window as it is.
    if (const QScreen *screen = top->screen())
        width = std::min(width, screen->availableGeometry().right() + 1 - top->x());
    if (width > top->width())
        top->resize(width, top->height());
}

void ChatPanel::slotSendMsgSuccess(qulonglong userId, int role)
{
    emit signalSendMsgSuccess(userId, role);
}

void ChatPanel::slotItemClicked(qlonglong svrmsgid, uint)
{
    m_session->locateMessage(svrmsgid);
}

void ChatPanel::afterActive()
{
    m_title->afterActive();
    m_session->afterActive();
    if (!m_history->isHidden())
        m_history->refresh();
}

void ChatPanel::afterDeactive()
{
    m_title->afterDeactive();
    m_session->afterDeactive();
}

} // namespace Imx
