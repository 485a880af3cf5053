/*
 * Joins contact search, conversation list and chat panel into one page. Choosing a conversation in
 * the list sets the panel's peer, while sent messages and unread resets flow back from the panel
 * to the list. Notices from ImInnerDataMgr are filtered here and then shared between the two. A
 * search hit is not opened directly: it goes to the root frame as a page switch carrying user_uid,
 * the key that recvParam() reads to select a user.
 */
#include "immessagepage.h"

#include "chatpanel/chatpanel.h"
#include "datamgr/iminnerdatamgr.h"
#include "immessagepage/texteditwidget.h"
#include "lists/conversation/conversationlistview.h"
#include "searchui/imsearchui.h"
#include "searchui/searchitemdata.h"
#include "vorncfg.h"
#include "vornline.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace Imx {

namespace {
constexpr int kAdviserSide = 4;
constexpr int kDiagnosisNotice = 1;
} // namespace

IMMessagePage::IMMessagePage(QWidget *parent, QString name)
    : BasePage(parent, name)
{
    createWg();
    ImInnerDataMgr *cache = ImInnerDataMgr::instance();
    connect(cache, &ImInnerDataMgr::signalMsgNotice, this, &IMMessagePage::msgNoticeCallBack);
    // The side is read once, at construction: a page built for another side does not receive read
    // notices even if the type changes afterwards.
    if (Vorncfg::getInstance()->getImType() == kAdviserSide)
        connect(cache, &ImInnerDataMgr::signalReadedStatus, this, &IMMessagePage::readedStatusNoticeCallBack);
}

IMMessagePage::~IMMessagePage() = default;

void IMMessagePage::createWg()
{
    auto *layout = new QHBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *left = new QVBoxLayout;
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(0);
    left->addSpacing(15);
    m_search = new IMSearchUi(this);
    m_search->setMinimumWidth(kSearchMinWidth);
    // Needs m_search to exist already. This first fill uses the contacts cached so far;
    // onNetIoReady() repeats it when the connection is ready.
    updateCustom();
    connect(m_search, &IMSearchUi::signalTextChanged, this,
            [this](const quint64 &uid) { slotsTextChanged(uid); });
    left->addWidget(m_search, 0, Qt::AlignHCenter);
    left->addSpacing(15);
    auto *line = new VornLine(Qt::Horizontal, this, QStringLiteral("customerConvLine"));
    line->setVornlineWidth(1);
    left->addWidget(line);
    m_list = new ConversationListView(this, QString());
    m_list->setFixedWidth(kListWidth);
    left->addWidget(m_list);
    layout->addLayout(left);

    auto *separator = new VornLine(Qt::Vertical, this);
    separator->setVornlineWidth(1);
    layout->addWidget(separator);

    m_panel = new ChatPanel(this, QString());
    layout->addWidget(m_panel);

    // This is the page's only route for giving the panel a peer, so recvParam() merely selects the
    // user in the list.
    connect(m_list, &ConversationListView::signalChangeUserId, m_panel, &ChatPanel::slotChangeUserId);
    connect(m_panel->sessionWidget(), &TextEditWidget::signalsResetUnRead, m_list, &ConversationListView::slotReadMsg);
    connect(m_panel, &ChatPanel::signalSendMsgSuccess, this, &IMMessagePage::slotSendMsgSuccess);
}

void IMMessagePage::updateCustom()
{
    QList<SearchItemData> items;
    for (const InnerCustomer &contact : ImInnerDataMgr::instance()->getMailListVec()) {
        SearchItemData item;
        item.name = QString::fromStdString(contact.customer.userinfo.name);
        item.nickname = QString::fromStdString(contact.customer.userinfo.nickname);
        item.url = QString::fromStdString(contact.customer.userinfo.url);
        item.uid = contact.customer.userinfo.uid;
        items.append(item);
    }
    // The complete contact list is handed over on each call, not just what changed.
    m_search->setData(items);
}

void IMMessagePage::recvParam(const DetailPageParam &param, bool activate)
{
    const auto found = param.params.find(QStringLiteral("user_uid"));
    // Without the key nothing happens at all, not even the activation asked for by activate.
    if (found == param.params.end())
        return;
    // Text that is not a number converts to 0, which is then passed on as the user id.
    m_list->setCurrentUser(found->second.toULongLong());
    if (activate)
        afterActive();
}

void IMMessagePage::afterActive()
{
    // The panel activates itself when a conversation is chosen.
    m_list->afterActive();
}

void IMMessagePage::afterDeactive()
{
    m_list->afterDeactive();
    m_panel->afterDeactive();
}

void IMMessagePage::onNetIoReady(bool ready)
{
    // Contacts are read again each time the connection becomes ready; the base class is told of
    // both states.
    if (ready && m_search)
        updateCustom();
    BasePage::onNetIoReady(ready);
}

void IMMessagePage::slotSendMsgSuccess(qulonglong userId, int role)
{
    m_list->sendMsgSuccess(userId, role);
}

void IMMessagePage::readedStatusNoticeCallBack(unsigned int id, const MsgReadedNotice &data)
{
    m_list->readedStatusNoticeCallBack(data);
    m_panel->forwardReadedNotice(id, data);
}

void IMMessagePage::msgNoticeCallBack(unsigned int, const MsgNotice &data)
{
    // On the adviser side such a notice reaches neither the panel nor the list.
    if (data.type == kDiagnosisNotice && Vorncfg::getInstance()->getImType() == kAdviserSide)
        return;
    // isVisible() is also false while a parent is hidden, so a page in the background passes
    // nothing on, not even to the list.
    if (!isVisible())
        return;
    // The panel shows a single conversation and takes only its own peer's notices: with peer 42
    // open, one from 57 goes to the list alone.
    if (data.fromuid == m_panel->currentUserId())
        m_panel->forwardMsgNotice(data);
    m_list->msgNoticeCallBack(data);
}

void IMMessagePage::slotsTextChanged(qulonglong uid)
{
    // Values travel as text: uid 42 is sent as "42", the form that recvParam() turns back into a
    // number.
    const std::map<QString, QString> message{{QStringLiteral("vorn_cmd"), QStringLiteral("root_switch_page")},
                                             {QStringLiteral("page_id"), QStringLiteral("0")},
                                             {QStringLiteral("user_uid"), QString::number(uid)}};
    sendMessage(QStringLiteral("root_frame"), message, true);
}

} // namespace Imx
