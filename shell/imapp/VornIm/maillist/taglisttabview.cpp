/*
 * Shows the customers bound to one label and lets them be unbound singly or in a batch. Activation
 * asks the server for the label's uids, looks each up among the known contacts and publishes the
 * matches through the inherited provider and model. Unbind requests are kept in m_unbinds by
 * request id, each with its label and customers, so several can be under way at once. Rows leave
 * the table only after the server has confirmed. Replies are checked against m_lableId, because
 * the table can change label while they are awaited.
 */
#include "maillist/taglisttabview.h"

#include "custommsgbox.h"
#include "datamgr/iminnerdatamgr.h"
#include "helpers/failurebox.h"
#include "helpers/imhelpers.h"
#include "immsgmanager/immsgmanager.h"
#include "maillist/baseheaderview.h"
#include "maillist/maillistmodel.h"
#include "maillist/maillistprovider.h"
#include "records/itemroles.h"
#include "userinfopart/userinfowidget.h"

#include <QSet>

namespace Imx {

namespace {

const char kTitle[] = "系统提示";

// True when the reply answers the request still awaited in pending (which is
// then freed) and succeeded; a failure is shown over parent.
bool acceptReply(QWidget *parent, unsigned int id, unsigned int &pending, int code, const std::string &message,
                 const QString &failurePrefix)
{
    // Passing pending by reference lets the helper free the caller's own id field. It is freed on
    // failure as well, so a failed request is no longer awaited.
    if (id != pending)
        return false;
    pending = TagListTabView::kIdle;
    if (code != 0) {
        FailureBox::show(parent, QString::fromUtf8(kTitle), failurePrefix + getRetCodeText(code, QString::fromStdString(message)));
        return false;
    }
    return true;
}

} // namespace

TagListTabView::TagListTabView(QWidget *parent, const QString &name)
    : MailListTabView(parent, name)
{
    setMouseTracking(true);
}

TagListTabView::~TagListTabView()
{
    // Reply callbacks hold this view.
    cancelAll();
}

void TagListTabView::cancelAll()
{
    IMMsgManager *manager = IMMsgManager::instance();
    manager->cancleReq(m_customersReqId);
    m_customersReqId = kIdle;
    cancelUnbinds();
}

// The entries are dropped along with the requests, so a reply that still came in would find no
// entry in onUnbindResponse and be ignored.
void TagListTabView::cancelUnbinds()
{
    IMMsgManager *manager = IMMsgManager::instance();
    for (auto it = m_unbinds.cbegin(); it != m_unbinds.cend(); ++it)
        manager->cancleReq(it.key());
    m_unbinds.clear();
}

QVector<TabColumnInfo> TagListTabView::columnInfos() const
{
    // UnservedRole361 makes the base initView create the delete button and connect it to
    // slotDeleteItem; CheckedRole gives the tick column.
    return {tabColumn(CheckedRole, QString(), 100, 0),
            tabColumn(HeadIconRole, QStringLiteral("客户"), 150, 0),
            tabColumn(UnservedRole361, QStringLiteral("操作"), 100, 0),
            tabColumn(AssetsRole, QStringLiteral("资金量"), 100, 1),
            tabColumn(RealAssetsRole, QStringLiteral("实际资金量"), 100, 1),
            tabColumn(SharesAgeRole, QStringLiteral("股龄"), 100, 0),
            tabColumn(AgeRole, QStringLiteral("年龄"), 100, 0),
            tabColumn(FirstChatTimeRole, QStringLiteral("首次沟通"), 100, 0),
            tabColumn(LastChatTimeRole, QStringLiteral("近期沟通"), 100, 0),
            tabColumn(OnlineRole, QStringLiteral("PC在线"), 100, 0)};
}

void TagListTabView::afterActive()
{
    if (m_lableId == kNoUid)
        return;
    // The check-all mark is cleared first, so a tick left from the previous rows does not stand
    // over the new ones.
    m_header->onStateChanged(0);
    IMMsgManager *manager = IMMsgManager::instance();
    manager->cancleReq(m_customersReqId);
    GetCustomerByLabelRequest request;
    request.lable_ids << m_lableId;
    m_customersReqId = kIdle;
    m_customersReqId = manager->sendGetCustomerByLabelRequest(
        request, [this](unsigned int id, const GetCustomerByLabelResponse &reply) {
            if (!acceptReply(this, id, m_customersReqId, reply.err_code, reply.err_msg,
                             QStringLiteral("标签列表根据标签查询关联用户失败：")))
                return;
            // Besides the request id, the label in the reply must be the one shown now.
            if (reply.label_with_uid.isEmpty() || reply.label_with_uid.first().lable_id != m_lableId)
                return;
            const QMap<quint64, InnerCustomer> &contacts = ImInnerDataMgr::instance()->getMailListMap();
            QVector<InnerCustomer> rows;
            for (quint64 uid : reply.label_with_uid.first().uids) {
                const auto it = contacts.constFind(uid);
                // Uids without a known contact are left out: for 7, 8 and 9 with 8 unknown, the
                // table gets rows 7 and 9 in the server's order.
                if (it != contacts.constEnd())
                    rows << *it;
            }
            if (rows.isEmpty())
                return;
            // Set before publishing, so that the reset made by the new rows requests their chat
            // times and online state.
            m_needWindow = true;
            m_provider->setMailListVec(rows);
            m_provider->refreshModel();
        });
}

void TagListTabView::afterDeactive()
{
    IMMsgManager *manager = IMMsgManager::instance();
    manager->cancleReq(m_customersReqId);
    m_customersReqId = kIdle;
    // Single unbinds are dropped with the rows; a batch runs on, and its
    // reply finds the rows gone.
    for (auto it = m_unbinds.begin(); it != m_unbinds.end();) {
        // erase returns the next entry, so the loop advances by itself only when it keeps one.
        if (it->single) {
            manager->cancleReq(it.key());
            it = m_unbinds.erase(it);
        } else {
            ++it;
        }
    }
    m_provider->clear();
    m_model->clear();
}

void TagListTabView::slotDeleteItem(QModelIndex index)
{
    const int row = sourceRow(index);
    if (m_lableId == kNoUid || row < 0 || row >= m_model->rowCount())
        return;
    bool ok = false;
    // The uid is read before the question is shown. The dialog runs an event loop in which the
    // rows may be replaced, after which the index could point to another customer.
    const quint64 uid = m_model->value(row, UidRole).toULongLong(&ok);
    if (!ok)
        return;
    // Unbinding is not undoable from here: ask first.
    CustomMsgBox confirm(this, QString::fromUtf8(kTitle), QStringLiteral("确定将该客户移出此标签吗？"),
                         QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel);
    if (confirm.exec() != QMessageBox::Ok)
        return;
    sendUnbind({uid}, true);
}

void TagListTabView::deleteCheckedItems()
{
    // Ticks are read from the model, which holds the current ones. All ticked customers go into
    // one request, and nothing is sent when there are none.
    QVector<quint64> uids;
    for (const InnerCustomer &row : m_model->mailListVec()) {
        if (row.bChecked)
            uids << row.customer.userinfo.uid;
    }
    if (!uids.isEmpty())
        sendUnbind(uids, false);
}

void TagListTabView::sendUnbind(const QVector<quint64> &uids, bool single)
{
    StaffLabelRelationRequest request;
    request.type = 2;
    // One pair per customer, all with the same label: uids 7 and 9 under label 3 give the pairs 7,
    // 3 and 9, 3.
    for (quint64 uid : uids) {
        StaffLabelWithCustomer pair;
        pair.uid = uid;
        pair.staff_lable_id = m_lableId;
        request.labels << pair;
    }
    // Each request keeps the customers it named: its reply removes exactly
    // those rows, whatever is ticked by then, and a later request does not
    // cancel it, as it has reached the server already.
    const quint64 label = m_lableId;
    const unsigned int id = IMMsgManager::instance()->sendStaffLabelRelationRequest(
        request, [this](unsigned int rid, const StaffLabelRelationResponse &reply) { onUnbindResponse(rid, reply); });
    m_unbinds.insert(id, Unbind{label, uids, single});
}

void TagListTabView::onUnbindResponse(unsigned int id, const StaffLabelRelationResponse &reply)
{
    // An id that is not found belongs to an unbind already cancelled and dropped, for instance by
    // afterDeactive.
    const auto found = m_unbinds.find(id);
    if (found == m_unbinds.end())
        return;
    // Copied before the erase, which invalidates the iterator. The entry goes on failure too, and
    // the rows then stay in the table.
    const Unbind sent = found.value();
    m_unbinds.erase(found);
    if (reply.err_code != 0) {
        FailureBox::show(this, QString::fromUtf8(kTitle),
                         QStringLiteral("标签解绑失败！：") + getRetCodeText(reply.err_code, QString::fromStdString(reply.err_msg)));
        return;
    }
    // The table may show another label by now.
    if (sent.label != m_lableId)
        return;
    const QSet<quint64> uids(sent.uids.cbegin(), sent.uids.cend());
    // Both copies must lose the rows: if the provider kept them, its next publish would bring them
    // back into the model.
    m_provider->removeUids(uids);
    m_model->removeUids(uids);
}

void TagListTabView::slotDeleteUid(quint64 deleUid, quint64 staff_lable_id)
{
    // The same customer can carry several labels, so an unbinding from another label must not
    // remove the row here.
    if (staff_lable_id != m_lableId)
        return;
    m_provider->removeByUid(deleUid);
    m_model->removeByUid(deleUid);
}

void TagListTabView::setAllChecked(bool checked)
{
    m_header->setChecked(checked);
    // Emitted on the header's behalf so that the connection made in initView carries the state to
    // the model's onStateChanged, which handles the rows: 2 for ticked, 0 for unticked.
    emit m_header->stateChanged(checked ? 2 : 0);
}

} // namespace Imx
