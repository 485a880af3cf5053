/*
 * Joins the conversation column on the left to the chat panel on the right and carries events
 * between them. A pick in the column switches the chat and then sets the page up for the
 * conversation's role. Message notices from ImInnerDataMgr go to the open chat when it concerns
 * their sender, and to the column. Read and sent messages flow back from the chat to the column.
 * m_role and m_zgPageIndex together decide whether the stack shows the hint or the chat.
 */
#include "keszgwnd.h"

#include "chatpanel/chatpanel.h"
#include "chatpanel/chatpaneltitel.h"
#include "datamgr/iminnerdatamgr.h"
#include "immessagepage/texteditwidget.h"
#include "kesleftitlebar.h"
#include "userconverstationpanel.h"
#include "lists/conversation/customerconversationlistview.h"
#include "vornline.h"
#include "zgwnd/keszgpopdlg.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace Imx {

// What a designer form would set on the page before anything else.
struct KesZGWnd::Form
{
    void setupUi(QWidget *page)
    {
        if (page->objectName().isEmpty())
            page->setObjectName(QStringLiteral("KesZGWnd"));
        page->resize(682, 570);
        page->setWindowTitle(QCoreApplication::translate("KesZGWnd", "KesZGWnd", nullptr));
        QMetaObject::connectSlotsByName(page);
    }
};

KesZGWnd::KesZGWnd(QWidget *parent, QString name)
    : BasePage(parent, name)
    , m_form(new Form)
{
    // The widgets made below do not exist yet, so connectSlotsByName cannot wire them; they are
    // connected explicitly.
    m_form->setupUi(this);

    m_leftTitle = new KesLeftTitleBar(this);
    m_leftTitle->setFixedHeight(73);
    m_convPanel = new UserConverstationPanel(this);
    m_convPanel->setFixedWidth(260);
    // Has no parent until the stack takes it in below, as with the hint page.
    m_chatPanel = new ChatPanel(nullptr, QString());

    connect(m_chatPanel, &ChatPanel::signalSendMsgSuccess, this, &KesZGWnd::slotSendMsgSuccess);
    TextEditWidget *body = m_chatPanel->sessionWidget();
    connect(body, &TextEditWidget::signalsResetUnRead, m_convPanel, &UserConverstationPanel::slotReadMsg);
    connect(body, &TextEditWidget::signalGetMessageSucess, this, &KesZGWnd::slotGetMessageSucess);
    connect(m_convPanel, &UserConverstationPanel::signalChangeUserId, this, &KesZGWnd::slotPickConversation);

    auto *left = new QVBoxLayout;
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(0);
    left->addWidget(m_leftTitle);
    left->addWidget(new VornLine(this, QStringLiteral("customerConvLine")));
    left->addWidget(m_convPanel);

    m_tips = new KesZGTipsFrame(nullptr);
    m_stack = new QStackedWidget(this);
    m_stack->insertWidget(kHintIndex, m_tips);
    m_stack->insertWidget(kChatIndex, m_chatPanel);
    // QStackedWidget makes the first widget inserted current, which is the hint, so the chat has
    // to be selected. This matches the initial role 0, as does the hidden bar.
    m_stack->setCurrentIndex(kChatIndex);

    m_zgButton = new QPushButton(QStringLiteral("我要诊股"), this);
    m_zgButton->setObjectName(QStringLiteral("ZGBtn"));
    m_zgButton->setFixedSize(127, 30);
    connect(m_zgButton, &QPushButton::clicked, this, &KesZGWnd::slotIWantZGBtnClicked);
    m_bottom = new QFrame(this);
    m_bottom->setObjectName(QStringLiteral("KesZGBottomFrame"));
    m_bottom->hide();
    auto *bar = new QHBoxLayout(m_bottom);
    bar->setContentsMargins(0, 6, 0, 0);
    // Equal expanding spacers on both sides keep the button centred. Their height of 38 plus the
    // top margin of 6 makes the bar 44 pixels tall.
    bar->addItem(new QSpacerItem(0, 38, QSizePolicy::Expanding, QSizePolicy::Fixed));
    bar->addWidget(m_zgButton);
    bar->addItem(new QSpacerItem(0, 38, QSizePolicy::Expanding, QSizePolicy::Fixed));
    m_bottom->setContentsMargins(0, 0, 0, 0);

    auto *divider = new QLabel(this);
    divider->setObjectName(QStringLiteral("ZGSplitHLine"));
    divider->setFixedHeight(1);

    auto *right = new QFrame(this);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(0);
    rightLayout->addWidget(m_stack, 1);
    rightLayout->addWidget(divider, 0);
    rightLayout->addWidget(m_bottom);

    auto *page = new QHBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addLayout(left, 0);
    page->addWidget(right, 1);
    setContentsMargins(0, 0, 0, 0);

    connect(ImInnerDataMgr::instance(), &ImInnerDataMgr::signalMsgNotice, this, &KesZGWnd::msgNoticeCallBack);
    // Comes last because setTabOrder needs both widgets in the same window, and the chat panel
    // joins this one only through the stack.
    chainTabStops();
}

// Tab walks from the input through its tools and the conversation's own
// buttons to the conversation list, in the order the eye reads them; the
// controls are found by the names the skins know them by.
void KesZGWnd::chainTabStops()
{
    QList<QWidget *> stops;
    const auto add = [&stops](QWidget *within, std::initializer_list<const char *> names) {
        // A name that is not found is skipped and its neighbours are linked directly: without
        // "record", "imgseled" leads on to "cnxw".
        for (const char *name : names) {
            if (auto *w = within->findChild<QWidget *>(QLatin1String(name)))
                stops << w;
        }
    };
    add(m_chatPanel->sessionWidget(), {"textEdit", "expression", "imgseled", "record", "cnxw"});
    add(m_chatPanel->title(), {"recordBt", "imgBt"});
    stops << m_convPanel->adviserList();
    for (int i = 1; i < stops.size(); ++i)
        QWidget::setTabOrder(stops.at(i - 1), stops.at(i));
}

// Defined here, where Form is complete; unique_ptr could not delete the incomplete type the header
// declares.
KesZGWnd::~KesZGWnd() = default;

void KesZGWnd::afterActive()
{
    m_convPanel->afterActive();
}

void KesZGWnd::afterDeactive()
{
    m_chatPanel->afterDeactive();
    m_convPanel->afterDeactive();
}

// Switches the chat only. The role, the bar and the stack page stay as they were;
// slotPickConversation is the path that updates them as well.
void KesZGWnd::setCurrUserId(quint64 uid, int role)
{
    m_chatPanel->slotChangeUserId(uid, role);
}

// Role 0 shows the chat without the bar. Other roles show the bar and the page in m_zgPageIndex,
// which is the hint (0) at first and the chat (1) once a history has been seen.
void KesZGWnd::setRecentSession(int role)
{
    m_role = role;
    m_stack->setCurrentIndex(kChatIndex);
    m_chatPanel->sessionWidget()->setRole(role);
    if (role == 0) {
        m_bottom->hide();
        return;
    }
    m_bottom->show();
    m_stack->setCurrentIndex(m_zgPageIndex);
}

void KesZGWnd::slotPickConversation(quint64 uid, int role)
{
    m_chatPanel->slotChangeUserId(uid, role);
    setRecentSession(role);
}

void KesZGWnd::slotGetMessageSucess(bool isZGFlag)
{
    // A one-way switch: nothing here sets the index back to the hint. A flag that arrives while
    // role 0 is open is remembered too, so the next pick of another role opens straight on the
    // chat.
    if (isZGFlag && !m_historySeen) {
        m_historySeen = true;
        m_zgPageIndex = kChatIndex;
    }
    // Role 0 is left alone, otherwise a load in an ordinary conversation could bring up the hint.
    if (m_role != 0)
        m_stack->setCurrentIndex(m_zgPageIndex);
}

void KesZGWnd::slotIWantZGBtnClicked()
{
    KesZGPopDlg form(nullptr);
    // Any result but 1 ends here with nothing sent. The form lives on the stack, so its values are
    // read before this method returns.
    if (form.exec() != 1)
        return;
    QString stockName;
    QString stockCode;
    float costPrice = 0;
    QString position;
    form.getZGMsg(stockName, stockCode, costPrice, position);
    m_chatPanel->sessionWidget()->sendDiagnosisMsg(stockName, stockCode, costPrice, position);
}

void KesZGWnd::msgNoticeCallBack(unsigned int, const MsgNotice &notice)
{
    // Notices that arrive while the page is hidden are dropped, not queued.
    if (!isVisible())
        return;
    // The chat gets only notices from the user it has open; the column gets those of other senders
    // too.
    if (notice.fromuid == m_chatPanel->currentUserId())
        m_chatPanel->forwardMsgNotice(notice);
    m_convPanel->msgNoticeCallBack(notice);
}

void KesZGWnd::slotSendMsgSuccess(qulonglong uid, int role)
{
    m_convPanel->sendMsgSuccess(uid, role);
}

} // namespace Imx
