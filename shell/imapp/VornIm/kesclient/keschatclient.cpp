#include "keschatclient.h"

#include "globalpopwndmgr/globalpopwndmgr.h"
#include "keszgwnd.h"
#include "titlebar.h"

#include <QVBoxLayout>

namespace Imx {

KesChatClient::KesChatClient(QWidget *parent)
    : PopupWindow(parent, QString())
{
    GlobalPopWndMgr::instance().addWindow(this);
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
    }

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

void KesChatClient::hideEvent(QHideEvent *event)
{
    afterDeactive();
    PopupWindow::hideEvent(event);
}

} // namespace Imx
