#include "pagefactory.h"

#include "basepage.h"
#include "groupsending/groupsendingpage.h"
#include "maillist/maillistpage.h"

namespace Imx {

PageFactory::PageFactory(QObject *parent)
    : QObject(parent)
{
    // Each chat page joins here, under its class name, with registerPage<>().
    registerPage<MailListPage>("MailListPage");
    registerPage<GroupSendingPage>("GroupSendingPage");
}

PageFactory::~PageFactory() = default;

IocContainer *PageFactory::getIoc()
{
    static PageFactory factory;
    return &factory.m_ioc;
}

} // namespace Imx
