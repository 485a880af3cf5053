#include "diagnosis/diagnosticstockspage.h"

#include "datamgr/iminnerdatamgr.h"
#include "diagnosis/diagnosticstocktreeview.h"
#include "helpers/failurebox.h"
#include "helpers/imhelpers.h"
#include "immsgmanager/immsgmanager.h"
#include "searchui/imsearchui.h"
#include "vornline.h"
#include "zgwnd/asexposewnd.h"

#include <QButtonGroup>
#include <QDebug>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace Imx {

namespace {

constexpr unsigned int kIdle = 0xFFFFFFFFu;
constexpr quint64 kNoUser = ~quint64(0);
constexpr qint64 kNewest = 0x7FFFFFFFFFFFFFFFLL;
constexpr int kDiagnosisMessages = 1;
constexpr int kLeftWidth = 256;

} // namespace

DiagnosticStocksPage::DiagnosticStocksPage(QWidget *parent, const QString &name)
    : BasePage(parent, name)
{
    createWg();
    ImInnerDataMgr *cache = ImInnerDataMgr::instance();
    connect(cache, &ImInnerDataMgr::signalMsgNotice, this, &DiagnosticStocksPage::msgNoticeCallBack);
    // The cache passes diagnosis notices on separately; they keep the
    // pending tree current.
    connect(cache, &ImInnerDataMgr::signalZGMsgNotice, this,
            [this](unsigned int, const MsgNotice &notice) { onDiagnosisNotice(notice); });
}

DiagnosticStocksPage::~DiagnosticStocksPage()
{
    if (m_reqId != kIdle)
        IMMsgManager::instance()->cancleReq(m_reqId);
    // The lists were made without parent for the stack; the stack owns them.
}

void DiagnosticStocksPage::createWg()
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(createLeftWidget());
    auto *line = new VornLine(Qt::Vertical, this, QStringLiteral("style_line1"));
    line->setVornlineWidth(1);
    layout->addWidget(line);
    layout->addWidget(createRightWidget());
}

QWidget *DiagnosticStocksPage::createLeftWidget()
{
    auto *column = new QWidget(this);
    column->setFixedWidth(kLeftWidth);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 20, 0, 20);
    layout->setSpacing(0);

    m_search = new IMSearchUi(column);
    m_search->setMinimumWidth(120);
    layout->addWidget(m_search, 0, Qt::AlignVCenter);
    connect(m_search, &IMSearchUi::signalTextChanged, this, &DiagnosticStocksPage::slotsSerchChanged);
    layout->addSpacing(20);

    auto *firstLine = new VornLine(column, QStringLiteral("customerConvLine"));
    firstLine->setFixedHeight(1);
    layout->addWidget(firstLine);
    layout->setSpacing(20);

    auto *group = new QButtonGroup(column);
    group->setExclusive(true);
    m_pendingButton = new QPushButton(QStringLiteral("未诊(0)"), column);
    m_pendingButton->setCheckable(true);
    m_pendingButton->setChecked(true);
    m_pendingButton->setObjectName(QStringLiteral("diagnosticBt"));
    m_pendingButton->setFixedSize(204, 30);
    layout->addWidget(m_pendingButton, 0, Qt::AlignHCenter);
    group->addButton(m_pendingButton, kPendingTab);
    layout->addSpacing(16);

    m_answeredButton = new QPushButton(QStringLiteral("已诊(0)"), column);
    m_answeredButton->setCheckable(true);
    m_answeredButton->setObjectName(QStringLiteral("diagnosticBt"));
    m_answeredButton->setFixedSize(204, 30);
    layout->addWidget(m_answeredButton, 0, Qt::AlignHCenter);
    group->addButton(m_answeredButton, kAnsweredTab);
    layout->addSpacing(20);
    connect(group, &QButtonGroup::idClicked, this,
            &DiagnosticStocksPage::slotsChangeClickButton);

    auto *secondLine = new VornLine(column, QStringLiteral("customerConvLine"));
    secondLine->setFixedHeight(1);
    layout->addWidget(secondLine);

    m_tree = new DiagnosticstockTreeView(column);
    m_tree->setType(kPendingTab);
    layout->addWidget(m_tree);
    connect(m_tree, &DiagnosticstockTreeView::signalSwitchUserId, this, &DiagnosticStocksPage::slotSwitchUserId);
    return column;
}

QWidget *DiagnosticStocksPage::createRightWidget()
{
    m_stack = new QStackedWidget(this);
    m_pendingList = new ASExposeWnd(1, nullptr);
    m_answeredList = new ASExposeWnd(0, nullptr);
    m_stack->addWidget(m_pendingList);
    m_stack->addWidget(m_answeredList);
    connect(m_pendingList, &ASExposeWnd::signalScrollMaximumValueTrigger, this,
            &DiagnosticStocksPage::slotNoDetailWndScrollMaximumValueTrigger);
    connect(m_pendingList, &ASExposeWnd::signalMsgAleadyZG, this, &DiagnosticStocksPage::slotMsgAleadyZG);
    connect(m_answeredList, &ASExposeWnd::signalScrollMaximumValueTrigger, this,
            &DiagnosticStocksPage::slotdetailWndScrollMaximumValueTrigger);
    m_stack->setCurrentIndex(0);
    return m_stack;
}

void DiagnosticStocksPage::recvParam(const DetailPageParam &, bool)
{
}

void DiagnosticStocksPage::afterActive()
{
    refreshDiagnosticstockCount();
    updateCustom();
    m_tree->loadData();
}

void DiagnosticStocksPage::afterDeactive()
{
    if (m_reqId != kIdle)
        IMMsgManager::instance()->cancleReq(m_reqId);
    m_reqId = kIdle;
    m_tree->clearData();
    m_pendingList->clearItems();
    m_answeredList->clearItems();
    m_records.clear();
    m_currentUid = kNoUser;
}

void DiagnosticStocksPage::refreshDiagnosticstockCount()
{
    ImInnerDataMgr *cache = ImInnerDataMgr::instance();
    m_pendingButton->setText(QStringLiteral("未诊(%1)").arg(cache->getTotalUnDiagnosticMsgCount()));
    m_answeredButton->setText(QStringLiteral("已诊(%1)").arg(cache->getTotalDiagnosticMsgCount()));
}

void DiagnosticStocksPage::updateCustom()
{
    ImInnerDataMgr *cache = ImInnerDataMgr::instance();
    const QMap<quint64, int> customers =
        m_tab == kPendingTab ? cache->getUnDiagnosticstockUserMap() : cache->getDiagnosticstockUserMap();
    const QMap<quint64, InnerCustomer> &contacts = cache->getMailListMap();
    QList<SearchItemData> items;
    for (auto it = customers.constBegin(); it != customers.constEnd(); ++it) {
        const auto contact = contacts.constFind(it.key());
        if (contact == contacts.constEnd())
            continue;
        const UserBaseInfo &info = contact->customer.userinfo;
        SearchItemData item;
        item.name = QString::fromStdString(info.name);
        item.nickname = QString::fromStdString(info.nickname);
        item.url = QString::fromStdString(info.url);
        item.uid = it.key();
        items.append(item);
    }
    m_search->setData(items);
}

void DiagnosticStocksPage::slotsSerchChanged(const quint64 &uid)
{
    m_tree->selectUser(uid);
}

void DiagnosticStocksPage::slotsChangeClickButton(int id)
{
    m_tree->clearData();
    m_tab = id;
    m_pendingList->clearItems();
    m_answeredList->clearItems();
    m_records.clear();
    if (id == kPendingTab || id == kAnsweredTab) {
        m_stack->setCurrentWidget(id == kPendingTab ? m_pendingList : m_answeredList);
        m_tree->setType(id);
    }
    updateCustom();
    m_currentUid = kNoUser;
    m_tree->loadData();
}

void DiagnosticStocksPage::slotSwitchUserId(quint64 uid)
{
    if (uid == m_currentUid)
        return;
    m_currentUid = uid;
    m_pendingList->clearItems();
    m_answeredList->clearItems();
    m_records.clear();
    if (m_tab == kAnsweredTab) {
        m_answeredList->setCurrentUser(uid);
    } else {
        m_tab = kPendingTab;
        m_pendingList->setCurrentUser(uid);
    }
    reqMsg(true);
}

void DiagnosticStocksPage::slotdetailWndScrollMaximumValueTrigger(int)
{
    reqMsg(false);
}

void DiagnosticStocksPage::slotNoDetailWndScrollMaximumValueTrigger(int)
{
    reqMsg(false);
}

void DiagnosticStocksPage::reqMsg(bool reload)
{
    if (m_reqId != kIdle)
        IMMsgManager::instance()->cancleReq(m_reqId);
    m_reqId = kIdle;
    // Without a chosen customer there is nobody to ask about.
    if (m_currentUid == kNoUser)
        return;

    GetMsgRequestData entry;
    entry.requid = m_currentUid;
    entry.type = kDiagnosisMessages;
    entry.status = m_tab == kAnsweredTab ? kAnsweredTab : kPendingTab;
    if (reload || m_records.isEmpty()) {
        m_loadingOlder = false;
        entry.start = kNewest;
        entry.end = m_records.isEmpty() ? 0 : m_records.first().svrmsgid;
        qDebug() << "req msg " << "start: INT64_MAX" << "end :" << entry.end;
    } else {
        m_loadingOlder = true;
        entry.start = m_records.last().svrmsgid;
        entry.end = 0;
        qDebug() << "req msg " << "start: " << entry.start << " end : 0";
    }
    GetMsgRequest request;
    request.requests.append(entry);
    QPointer<DiagnosticStocksPage> self(this);
    m_reqId = IMMsgManager::instance()->sendGetMsgRequest(request, [self](unsigned int id, const GetMsgResponse &reply) {
        if (self)
            self->onMsgReqResponse(id, reply);
    });
}

void DiagnosticStocksPage::onMsgReqResponse(unsigned int id, const GetMsgResponse &reply)
{
    qDebug() << ":onMsgReqResponse id" << id;
    if (id != m_reqId)
        return;
    m_reqId = kIdle;
    refreshDiagnosticstockCount();
    if (reply.err_code != 0) {
        FailureBox::show(this, QStringLiteral("系统提示"),
                         QStringLiteral("请求消息列表失败：")
                             + getRetCodeText(reply.err_code, QString::fromStdString(reply.err_msg)));
        return;
    }
    if (reply.msgdata.isEmpty())
        return;
    QVector<MsgData> records = reply.msgdata.first().detail_data;
    if (m_loadingOlder && !m_records.isEmpty() && !records.isEmpty())
        records.removeFirst();
    if (records.isEmpty())
        return;

    MessageOwner owner;
    owner.selfUid = ImInnerDataMgr::instance()->getSelfInfo().userinfo.uid;
    owner.headIcon = [](qint64 uid, unsigned int kind) { return ImInnerDataMgr::instance()->getUserHeadIcon(uid, kind); };
    const QList<MessageDef::Message> messages = convertToMessageList(records, m_currentUid, 0, owner);

    if (m_loadingOlder) {
        m_records += records;
    } else {
        m_records = records + m_records;
        m_tree->setMsgRead(m_records.first().svrmsgid, m_currentUid);
    }

    const int pending = m_tab == kPendingTab ? 1 : 0;
    QList<AssertStkData> items;
    for (int i = 0; i < messages.size() && i < records.size(); ++i) {
        const MessageDef::DiagnosisContent &d = messages.at(i).content.diagnosis;
        AssertStkData item;
        // Joined, not formatted: a "%1" in the customer's text stays text.
        item.text = d.stockName + QLatin1Char(' ') + shortStockCode(d.stockCode) + QStringLiteral(" 成本价")
                    + QString::number(double(d.costPrice), 'f', 2) + QStringLiteral("   仓位/股数：") + d.positon;
        item.time = records.at(i).msgtime;
        item.pending = pending;
        item.expanded = false;
        item.msgId = records.at(i).svrmsgid;
        items.append(item);
    }
    ASExposeWnd *target = m_tab == kAnsweredTab ? m_answeredList : m_pendingList;
    target->addItems(items, !m_loadingOlder);
}

void DiagnosticStocksPage::msgNoticeCallBack(unsigned int, const MsgNotice &data)
{
    if (m_tab != kPendingTab || !isVisible())
        return;
    refreshDiagnosticstockCount();
    m_tree->msgNoticeCallBack(data);
    reqMsg(true);
}

void DiagnosticStocksPage::onDiagnosisNotice(const MsgNotice &notice)
{
    if (m_tab != kPendingTab || !isVisible())
        return;
    refreshDiagnosticstockCount();
    m_tree->msgNoticeCallBack(notice);
    if (notice.fromuid == m_currentUid)
        reqMsg(true);
}

void DiagnosticStocksPage::slotMsgAleadyZG(qint64 msgId)
{
    const auto record = std::find_if(m_records.cbegin(), m_records.cend(),
                                     [msgId](const MsgData &r) { return r.svrmsgid == msgId; });
    if (record == m_records.cend())
        return;
    const quint64 uid = record->fromuid;
    ImInnerDataMgr *cache = ImInnerDataMgr::instance();
    cache->subUnDiagnosticstockUser(uid, 1);
    refreshDiagnosticstockCount();
    if (!cache->getUnDiagnosticstockUserMap().contains(uid))
        m_tree->removeUser(uid);
}

} // namespace Imx
