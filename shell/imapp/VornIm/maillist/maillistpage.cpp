/*
 * Builds the contacts page and routes events between its navigation list, search box and child
 * windows. Choosing a navigation row just asks the root frame to switch page; recvParam then reads
 * the row and shows the matching child from m_stack, using the creators registered in
 * createRightWnd. Activation and deactivation go on to the current child alone. Search entries
 * come from ImInnerDataMgr, and the uid picked in the search box is passed to the contact window
 * if that exists.
 */
#include "maillist/maillistpage.h"

#include "datamgr/iminnerdatamgr.h"
#include "maillist/maillistmainwnd.h"
#include "maillist/tagmainwnd.h"
#include "searchui/imsearchui.h"
#include "searchui/searchitemdata.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace Imx {

MailListPage::MailListPage(QWidget *parent, const QString &name)
    : BasePage(parent, name)
    , m_stack(this)
{
    createWg();
}

void MailListPage::createWg()
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_leftNav = new QListWidget(this);
    m_leftNav->setObjectName(QStringLiteral("leftNav"));
    m_leftNav->setSpacing(10);
    m_leftNav->setFocusPolicy(Qt::NoFocus);
    for (const QString &text : {QStringLiteral("全部通讯录"), QStringLiteral("标签")}) {
        auto *item = new QListWidgetItem(text, m_leftNav);
        item->setTextAlignment(Qt::AlignCenter);
    }
    // The first row is chosen before currentRowChanged is connected, so building the page sends no
    // switch message to the root frame.
    m_leftNav->setCurrentRow(0);
    m_leftNav->setFixedWidth(250);
    connect(m_leftNav, &QListWidget::currentRowChanged, this, &MailListPage::slotLeftItemChanged);
    layout->addWidget(m_leftNav);

    auto *right = new QVBoxLayout;
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);
    m_search = new IMSearchUi(this);
    m_search->hide();
    m_search->setMinimumWidth(232);
    connect(m_search, &IMSearchUi::signalTextChanged, this, &MailListPage::slotsTextChanged);
    right->addWidget(m_search, 0, Qt::AlignLeft);
    updateCustom();
    right->addWidget(createRightWnd());
    layout->addLayout(right);
}

QWidget *MailListPage::createRightWnd()
{
    // The creator ids are the row numbers of m_leftNav, since recvParam passes the row straight to
    // the stack; a new navigation entry needs a creator with the same number.
    m_stack.registerCreator(0, [this] { return createMailListMainWndWnd(); });
    m_stack.registerCreator(1, [this] { return createTagMainWndWnd(); });
    m_stack.setDefaultId(0);
    return m_stack.stack();
}

ChildWndItem MailListPage::createMailListMainWndWnd()
{
    // The QPointer lets slotsTextChanged see null both before this window is first created and
    // after it is destroyed.
    m_mainWnd = new MailListMainWnd(nullptr, QString());
    return {m_mainWnd.data(), m_mainWnd.data()};
}

ChildWndItem MailListPage::createTagMainWndWnd()
{
    auto *wnd = new TagMainWnd(nullptr, QString());
    return {wnd, wnd};
}

void MailListPage::updateCustom()
{
    QList<SearchItemData> items;
    for (const InnerCustomer &c : ImInnerDataMgr::instance()->getMailListVec()) {
        SearchItemData item;
        item.uid = c.customer.userinfo.uid;
        item.name = QString::fromStdString(c.customer.userinfo.name);
        item.nickname = QString::fromStdString(c.customer.userinfo.nickname);
        item.url = QString::fromStdString(c.customer.userinfo.url);
        items << item;
    }
    m_search->setData(items);
}

void MailListPage::slotLeftItemChanged(int)
{
    // The host re-shows this page and calls recvParam, which reads the row.
    sendMessage(QStringLiteral("root_frame"),
                {{QStringLiteral("vorn_cmd"), QStringLiteral("root_switch_page")},
                 {QStringLiteral("page_id"), QStringLiteral("2")}},
                true);
}

void MailListPage::recvParam(const DetailPageParam &, bool activate)
{
    const int row = m_leftNav->currentRow();
    m_search->setVisible(row == 0);
    // A row without a creator, such as -1 when nothing is selected, leaves the current child in
    // place.
    if (!m_stack.hasCreator(row))
        return;
    m_stack.switchTo(row, activate);
    if (QWidget *child = m_stack.current().widget)
        child->setFocus(Qt::OtherFocusReason);
}

void MailListPage::slotsTextChanged(const quint64 &uid)
{
    if (m_mainWnd)
        m_mainWnd->setCurrentUser(uid);
}

void MailListPage::afterActive()
{
    if (VornObject *child = m_stack.current().object)
        child->afterActive();
}

void MailListPage::afterDeactive()
{
    if (VornObject *child = m_stack.current().object)
        child->afterDeactive();
}

void MailListPage::onNetIoReady(bool ready)
{
    // The search entries are a snapshot taken in createWg, so they are rebuilt when the connection
    // becomes ready.
    if (ready && m_search)
        updateCustom();
    VornObject::onNetIoReady(ready);
}

} // namespace Imx
