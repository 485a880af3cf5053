/*
 * Fills a page with the contact table and passes activation and the current user on to it. A
 * double click on a customer comes back as a signal carrying the uid, which is turned into a bus
 * message asking root_frame to switch page.
 */
#include "maillist/maillistmainwnd.h"

#include "maillist/maillisttabview.h"

#include <QVBoxLayout>

namespace Imx {

MailListMainWnd::MailListMainWnd(QWidget *parent, const QString &name)
    : BaseWidget(parent, name)
{
    m_tabView = new MailListTabView(this);
    m_tabView->initView();
    m_tabView->setObjectName(QStringLiteral("mailTab"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_tabView);
    connect(m_tabView, &MailListTabView::signalDbclick, this, &MailListMainWnd::slotDbClickTabItem);
}

void MailListMainWnd::setCurrentUser(quint64 uid)
{
    m_tabView->setCurrentUser(uid);
}

void MailListMainWnd::afterActive()
{
    m_tabView->afterActive();
}

void MailListMainWnd::afterDeactive()
{
    m_tabView->afterDeactive();
}

void MailListMainWnd::slotDbClickTabItem(quint64 uid)
{
    // Message values are strings, so the 64-bit uid is sent as decimal text.
    sendMessage(QStringLiteral("root_frame"),
                {{QStringLiteral("vorn_cmd"), QStringLiteral("root_switch_page")},
                 {QStringLiteral("page_id"), QStringLiteral("0")},
                 {QStringLiteral("user_uid"), QString::number(uid)}},
                true);
}

} // namespace Imx
