/*
 * Wraps one chat page in a movable, resizable pop-up with its own title bar. The constructor
 * registers the window with GlobalPopWndMgr and builds the widgets, and the destructor takes it
 * out again. Activation calls are passed on to the page, and hiding the window deactivates it too.
 * Showing the window and changes of state or style all end in syncMaximizeButton, so the button
 * follows the real window state.
 */
#include "keschatclient.h"

#include "globalpopwndmgr/globalpopwndmgr.h"
#include "helpers/imhelpers.h"
#include "keszgwnd.h"
#include "lists/conversation/customerconversationlistview.h"
#include "titlebar.h"
#include "userconverstationpanel.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace Imx {

KesChatClient::KesChatClient(QWidget *parent)
    : PopupWindow(parent, QString())
{
    GlobalPopWndMgr::instance().addWindow(this);
    // A virtual call made in a constructor stops at this class, so a subclass's createWg would not
    // run here.
    createWg();
}

KesChatClient::~KesChatClient()
{
    GlobalPopWndMgr::instance().remove(this);
}

void KesChatClient::createWg()
{
    setMinimumSize(800, 600);
    setWindowsFlag(WindowMovable);
    setWindowsFlag(WindowResizable);
    PopupWindow::createWg();

    if (TitleBar *title = getTilte()) {
        installEventFilter(title);
        title->setFixedHeight(30);
        title->setObjectName(QStringLiteral("KesChatWnd"));
        title->setWinTitle(QStringLiteral("青语"), Qt::AlignHCenter | Qt::AlignVCenter);
        setWindowTitle(QStringLiteral("青语"));
        // Runs after the box's own toggle, which names the button the other
        // way round.
        if (WindowControlBox *box = title->windowControlBox())
            connect(box->maxButton(), &QPushButton::clicked, this, &KesChatClient::syncMaximizeButton);
    }

    // Created without a parent; adding it to the layout below makes the body its parent and owner.
    m_zgWnd = new KesZGWnd(nullptr, QString());
    BaseWidget *body = getCentralWidget();
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_zgWnd);
    body->setContentsMargins(0, 0, 0, 0);
}

void KesChatClient::afterActive()
{
    if (m_zgWnd)
        m_zgWnd->afterActive();
}

void KesChatClient::afterDeactive()
{
    if (m_zgWnd)
        m_zgWnd->afterDeactive();
}

void KesChatClient::keepOpenConversation()
{
    if (m_zgWnd)
        m_zgWnd->conversationPanel()->adviserList()->keepOpenConversation();
}

void KesChatClient::keyPressEvent(QKeyEvent *event)
{
    // Escape held with a modifier goes to the base class instead.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        close();
        return;
    }
    PopupWindow::keyPressEvent(event);
}

void KesChatClient::hideEvent(QHideEvent *event)
{
    afterDeactive();
    PopupWindow::hideEvent(event);
}

void KesChatClient::changeEvent(QEvent *event)
{
    PopupWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange || event->type() == QEvent::StyleChange)
        syncMaximizeButton();
}

void KesChatClient::showEvent(QShowEvent *event)
{
    PopupWindow::showEvent(event);
    syncMaximizeButton();
}

void KesChatClient::syncMaximizeButton()
{
    TitleBar *title = getTilte();
    if (WindowControlBox *box = title ? title->windowControlBox() : nullptr)
        box->updateMaximize(isMaximized());
}

void KesChatClient::placeOver(const QWidget *owner)
{
    // A null owner returns before the flag is set, so a later call can still place the window.
    if (m_placed || !owner)
        return;
    m_placed = true;
    // The size is raised to the minimum per dimension: 1000x500 becomes 1000x600.
    placeCentredOver(this, owner, size().expandedTo(minimumSize()));
}

} // namespace Imx
