/*
 * Hands out one container of page creators keyed by class name, so a host can build a chat page
 * without including its header.
 */
#include "pagefactory.h"

#include "basepage.h"
#include "chatpanel/immessagepage.h"
#include "diagnosis/diagnosticstockspage.h"
#include "groupsending/groupsendingpage.h"
#include "kesclient/keszgwnd.h"
#include "maillist/maillistpage.h"

namespace Imx {

PageFactory::PageFactory(QObject *parent)
    : QObject(parent)
{
    // Each chat page joins here, under its class name, with registerPage<>().
    registerPage<IMMessagePage>("IMMessagePage");
    registerPage<MailListPage>("MailListPage");
    registerPage<GroupSendingPage>("GroupSendingPage");
    registerPage<DiagnosticStocksPage>("DiagnosticStocksPage");
    registerPage<KesZGWnd>("KesZGWnd");
}

PageFactory::~PageFactory() = default;

IocContainer *PageFactory::getIoc()
{
    // Built on the first call, so later calls reuse the same registrations.
    static PageFactory factory;
    return &factory.m_ioc;
}

} // namespace Imx
