/*
 * Shows customer labels as checkable buttons and signals which customers to add or remove.
 * Activation requests the label list, its reply triggers a request for the members of those
 * labels, and that second reply is grouped with the current contacts and turned into buttons. The
 * two request ids decide which replies still count. Groups and the button-to-label map serve the
 * click handler until deactivation clears them.
 */
#include "tag/lableselectpanel.h"

#include "datamgr/iminnerdatamgr.h"
#include "helpers/failurebox.h"
#include "helpers/imhelpers.h"
#include "immsgmanager/immsgmanager.h"
#include "qflowlayout.h"

#include <QButtonGroup>
#include <QPushButton>
#include <QSet>
#include <QWidgetItem>

namespace Imx {

namespace {

// Qt shows a tool tip that looks like markup as rich text. Escaped inside an
// explicit paragraph, a label name is always rendered, and shown exactly:
// markup stays text, entities become their characters, blanks stay blanks.
QString labelToolTip(const QString &name)
{
    return QStringLiteral("<p style=\"white-space:pre\">") + name.toHtmlEscaped() + QStringLiteral("</p>");
}

} // namespace

LableSelectPanel::LableSelectPanel(QWidget *parent)
    : BaseWidget(parent, QString())
    , m_flow(new QFlowLayout(this, 18, 12, 18))
    , m_group(new QButtonGroup(this))
{
    // Several labels may be checked at the same time.
    m_group->setExclusive(false);
    connect(m_group, &QButtonGroup::idClicked, this, &LableSelectPanel::slotTabButtonClick);
}

LableSelectPanel::~LableSelectPanel()
{
    // The reply callbacks capture a bare this, so no request may outlive the panel.
    IMMsgManager *manager = IMMsgManager::instance();
    manager->cancleReq(m_labelReqId);
    manager->cancleReq(m_memberReqId);
}

void LableSelectPanel::afterActive()
{
    StaffLabelManageRequest request;
    request.type = 3;
    // From here on a reply to an earlier activation fails the id check.
    m_labelReqId = kIdle;
    m_labelReqId = IMMsgManager::instance()->sendStaffLabelManageRequest(
        request, [this](unsigned int id, const StaffLabelManageResponse &reply) { onLabelListResponse(id, reply); });
}

void LableSelectPanel::onLabelListResponse(unsigned int id, const StaffLabelManageResponse &reply)
{
    if (id != m_labelReqId)
        return;
    m_labelReqId = kIdle;
    if (reply.err_code != 0) {
        FailureBox::show(this, QStringLiteral("系统提示"),
                         QStringLiteral("查询标签列表失败：") + getRetCodeText(reply.err_code, QString::fromStdString(reply.err_msg)));
        return;
    }
    // The old buttons stay until the member reply arrives; with the groups empty, a click on one
    // of them does nothing.
    m_groups.clear();
    m_labels = reply.labels;
    m_labelsById.clear();
    if (!m_labels.isEmpty()) {
        GetCustomerByLabelRequest request;
        for (const LabelInfo &l : qAsConst(m_labels)) {
            m_labelsById.insert(l.lable_id, l);
            request.lable_ids << l.lable_id;
        }
        m_memberReqId = kIdle;
        m_memberReqId = IMMsgManager::instance()->sendGetCustomerByLabelRequest(
            request, [this](unsigned int rid, const GetCustomerByLabelResponse &r) { onMemberResponse(rid, r); });
        return;
    }
    // Without labels there is nothing to ask for. A default reply is passed on under the current
    // id, so it gets through the id check.
    onMemberResponse(m_memberReqId, GetCustomerByLabelResponse());
}

void LableSelectPanel::onMemberResponse(unsigned int id, const GetCustomerByLabelResponse &reply)
{
    if (id != m_memberReqId)
        return;
    m_memberReqId = kIdle;
    if (reply.err_code != 0) {
        FailureBox::show(this, QStringLiteral("系统提示"),
                         QStringLiteral("根据标签查询关联用户失败：") + getRetCodeText(reply.err_code, QString::fromStdString(reply.err_msg)));
        return;
    }
    m_groups = groupContactsByLabel(reply.label_with_uid, m_labelsById, ImInnerDataMgr::instance()->getMailListMap());
    rebuildButtons();
}

void LableSelectPanel::rebuildButtons()
{
    m_buttonLabels.clear();
    // buttons() returns its own list, so removing from the group inside the loop does not disturb
    // the iteration.
    for (QAbstractButton *b : m_group->buttons()) {
        m_group->removeButton(b);
        b->deleteLater();
    }
    m_group->setExclusive(false);
    m_flow->removeAll(false);
    QList<QLayoutItem *> items;
    for (int j = 0; j < m_groups.size(); ++j) {
        const QString name = QString::fromStdString(m_groups.at(j).name);
        auto *button = new QPushButton(this);
        button->setObjectName(QStringLiteral("labButton"));
        button->setCheckable(true);
        button->setMinimumWidth(70);
        button->setFixedHeight(20);
        // A '&' in a label name is text, not a shortcut marker.
        button->setText(QString(name).replace(QLatin1Char('&'), QStringLiteral("&&")));
        button->setToolTip(labelToolTip(name));
        // A child created while its parent is already visible stays hidden until it is shown
        // explicitly.
        button->show();
        // The button id is the position in m_groups, while the map leads from it to the label id.
        m_group->addButton(button, j);
        m_buttonLabels.insert(j, m_groups.at(j).id);
        items << new QWidgetItem(button);
    }
    m_flow->addItems(items, true);
}

void LableSelectPanel::slotTabButtonClick(int id)
{
    const auto label = m_buttonLabels.constFind(id);
    if (label == m_buttonLabels.constEnd())
        return;
    const auto group = std::find_if(m_groups.cbegin(), m_groups.cend(),
                                    [&](const LabelWithCustomers &g) { return g.id == *label; });
    if (group == m_groups.cend())
        return;
    QAbstractButton *button = m_group->button(id);
    // The click has already toggled the button, so checked means the label was just selected.
    if (button && button->isChecked()) {
        emit signalAddItem(group->customers);
        return;
    }
    // A customer stays while another checked label still holds them. With A{1,2} and B{2,3} both
    // checked, unchecking A leaves B in this set, so only customer 1 is reported for removal.
    QSet<quint64> stillChecked;
    for (QAbstractButton *b : m_group->buttons()) {
        if (b->isChecked())
            stillChecked.insert(m_buttonLabels.value(m_group->id(b)));
    }
    QMap<quint64, InnerCustomer> remaining = group->customerMap;
    for (const LabelWithCustomers &g : qAsConst(m_groups)) {
        if (!stillChecked.contains(g.id))
            continue;
        for (auto it = g.customerMap.cbegin(); it != g.customerMap.cend(); ++it)
            remaining.remove(it.key());
    }
    // Sent even when the list is empty, as when other checked labels cover the whole group.
    emit signalRemoveItem(remaining.values().toVector());
}

void LableSelectPanel::uncheckAllLabels()
{
    // setChecked() does not emit idClicked, so no signalRemoveItem follows; the caller has to
    // handle its own customer list.
    for (QAbstractButton *b : m_group->buttons())
        b->setChecked(false);
}

void LableSelectPanel::afterDeactive()
{
    IMMsgManager *manager = IMMsgManager::instance();
    manager->cancleReq(m_labelReqId);
    manager->cancleReq(m_memberReqId);
    // Reset only after the cancel calls, which need the old ids.
    m_labelReqId = m_memberReqId = kIdle;
    m_labels.clear();
    m_labelsById.clear();
    // Buttons are deleted only at the next rebuild; until then a click finds no label here and
    // returns.
    m_buttonLabels.clear();
    m_groups.clear();
    m_flow->removeAll(false);
}

} // namespace Imx
