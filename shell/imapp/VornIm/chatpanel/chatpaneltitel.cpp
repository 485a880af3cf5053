/*
 * Shows the peer from the contact data cached in ImInnerDataMgr and fetches the remark anew after
 * the customer card reports a change. setUser() stores uid and role, then refreshTitle() draws
 * from the cache. reloadRemark() sends a request through IMMsgManager whose reply ends in
 * onCustomerInfoResponse(). m_reqId ties the two together: at most one reload is awaited, and
 * kNoRequest means none.
 */
#include "chatpaneltitel.h"

#include "datamgr/iminnerdatamgr.h"
#include "helpers/imhelpers.h"
#include "immsgmanager/immsgmanager.h"
#include "userinfopart/userinfowidget.h"
#include "vorncfg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

namespace Imx {

namespace {
constexpr int kAdviserSide = 4;
// A peer with this role gets no history buttons and, outside the adviser side, a fixed title
// instead of a nickname.
constexpr int kDiagnosisRole = 1;
} // namespace

ChatPanelTitel::ChatPanelTitel(QWidget *parent, QString name)
    : BaseWidget(parent, name)
{
    m_imgBt = new QPushButton(this);
    m_imgBt->setObjectName(QStringLiteral("imgBt"));
    m_imgBt->setToolTip(QStringLiteral("图片"));
    m_imgBt->setFixedSize(18, 18);
    m_recordBt = new QPushButton(this);
    m_recordBt->setObjectName(QStringLiteral("recordBt"));
    m_recordBt->setToolTip(QStringLiteral("聊天记录"));
    m_recordBt->setFixedSize(18, 18);

    // The widgets created without a parent from here on are given to this one when the layout
    // below takes them in.
    m_head = new QLabel;
    // Names and remarks are the contact's own words: never markup, never a
    // picture loaded from a path someone wrote into them.
    m_name = new QLabel;
    m_name->setObjectName(QStringLiteral("nickName"));
    m_name->setTextFormat(Qt::PlainText);
    m_remark = new QLabel;
    m_remark->setObjectName(QStringLiteral("remark"));
    m_remark->setTextFormat(Qt::PlainText);
    m_editBtn = new QPushButton;
    m_editBtn->setObjectName(QStringLiteral("editbtn"));
    m_editBtn->setToolTip(QStringLiteral("修改备注"));
    m_editBtn->setFixedSize(14, 14);
    m_editBtn->hide();

    // A pop-up of its own, reused for every peer shown here.
    m_card = new UserInfoWidget(nullptr);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addSpacing(14);
    layout->addWidget(m_head);
    layout->addSpacing(14);
    layout->addWidget(m_name);
    layout->addSpacing(5);
    layout->addWidget(m_remark);
    layout->addSpacing(5);
    layout->addWidget(m_editBtn);
    layout->addStretch();
    layout->addWidget(m_recordBt);
    layout->addSpacing(16);
    layout->addWidget(m_imgBt);
    layout->addSpacing(16);

    connect(m_editBtn, &QPushButton::clicked, this, &ChatPanelTitel::openCustomerCard);
    connect(m_card, &UserInfoWidget::remarkchanged, this, &ChatPanelTitel::reloadRemark);
    connect(m_recordBt, &QPushButton::clicked, this, &ChatPanelTitel::slotsRecordButClick);
    connect(m_imgBt, &QPushButton::clicked, this, &ChatPanelTitel::slotsImgButClick);
}

ChatPanelTitel::~ChatPanelTitel()
{
    // The reply would otherwise call back into a destroyed title.
    if (m_reqId != kNoRequest)
        IMMsgManager::instance()->cancleReq(static_cast<unsigned int>(m_reqId));
    // Created without a parent, so Qt's deletion of child widgets does not reach it.
    delete m_card;
}

void ChatPanelTitel::setUser(qint64 uid, int role)
{
    // A remark still on its way belongs to the peer shown before.
    if (uid != m_uid)
        cancelRemarkReload();
    // Both must be stored before refreshTitle(), which reads them. Setting the same peer again
    // leaves a pending remark reload running.
    m_uid = uid;
    m_role = role;
    const bool historyButtons = role != kDiagnosisRole;
    m_recordBt->setVisible(historyButtons);
    m_imgBt->setVisible(historyButtons);
    refreshTitle();
}

void ChatPanelTitel::refreshTitle()
{
    UserInfoWidget::drawUserImage(m_head,
                                  ImInnerDataMgr::instance()->getUserHeadIcon(m_uid, static_cast<unsigned int>(m_role)));

    // A peer missing from the contact list yields an empty record, so its name and remark come out
    // blank instead of the lookup failing.
    const InnerCustomer contact =
        ImInnerDataMgr::instance()->getMailListMap().value(static_cast<quint64>(m_uid), InnerCustomer());
    const QString name = QString::fromStdString(contact.customer.userinfo.name);
    const QString nickname = QString::fromStdString(contact.customer.userinfo.nickname);

    if (Vorncfg::getInstance()->getImType() == kAdviserSide) {
        m_editBtn->show();
        // Name A with nickname b gives "A (b)", A alone gives "A", b alone gives "b", and neither
        // gives an empty title.
        QString title = name;
        if (!name.isEmpty() && !nickname.isEmpty())
            title = name + QStringLiteral(" (") + nickname + QLatin1Char(')');
        if (name.isEmpty())
            title = nickname;
        m_name->setText(title);
        m_remark->setText(QString::fromStdString(contact.customer.remark));
    } else {
        m_editBtn->hide();
        m_name->setText(m_role == kDiagnosisRole ? QStringLiteral("诊股") : nickname);
    }
}

void ChatPanelTitel::openCustomerCard()
{
    m_card->setUserID(static_cast<quint64>(m_uid));
    m_card->show();
}

void ChatPanelTitel::cancelRemarkReload()
{
    if (m_reqId == kNoRequest)
        return;
    const unsigned int id = static_cast<unsigned int>(m_reqId);
    // Cleared before the cancel, so that a reply delivered from within it no longer matches and is
    // dropped by onCustomerInfoResponse().
    m_reqId = kNoRequest;
    IMMsgManager::instance()->cancleReq(id);
}

void ChatPanelTitel::reloadRemark()
{
    // A second change made before the first reply replaces that request, so an older remark cannot
    // overwrite a newer one.
    cancelRemarkReload();
    GetCustomerInfoByIdRequest request;
    request.uids.append(static_cast<quint64>(m_uid));
    // The id is held as a signed int to leave room for kNoRequest (-1); the casts back to unsigned
    // restore the value that IMMsgManager handed out.
    m_reqId = static_cast<int>(IMMsgManager::instance()->sendGetCustomerInfoByIdRequest(
        request, [this](unsigned int id, const GetCustomerInfoByIdResponse &response) {
            onCustomerInfoResponse(id, response);
        }));
}

void ChatPanelTitel::onCustomerInfoResponse(unsigned int reqId, const GetCustomerInfoByIdResponse &response)
{
    // Only the reload still awaited, and only the record of the peer shown.
    if (m_reqId == kNoRequest || reqId != static_cast<unsigned int>(m_reqId))
        return;
    // The request is finished even if no record matches below; without this the destructor or the
    // next reload would cancel an id already answered.
    m_reqId = kNoRequest;
    for (const Customer &entry : response.Customers) {
        const InnerCustomer customer = toInnerCustomer(entry);
        // Records of other contacts are passed over, and a reply without the shown peer leaves the
        // remark text as it was.
        if (static_cast<qint64>(customer.customer.userinfo.uid) != m_uid)
            continue;
        m_remark->setText(QString::fromUtf8(customer.customer.remark.c_str()));
        return;
    }
}

void ChatPanelTitel::slotsImgButClick()
{
    // The number travels through ChatPanel to HistoryFacePanel::setCurrentView(): 1 asks for the
    // pictures, 0 for the chat records. Both sides must agree on it.
    emit signalSwitchType(1);
}

void ChatPanelTitel::slotsRecordButClick()
{
    emit signalSwitchType(0);
}

void ChatPanelTitel::slotsResetTopButClick() {}

} // namespace Imx
