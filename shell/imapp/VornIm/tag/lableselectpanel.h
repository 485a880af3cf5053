/*
 * Declares a panel that loads labels and their customers through two requests and shows them as
 * buttons in a flow layout. The outcome of a click leaves the panel as whole customer lists,
 * through signalAddItem and signalRemoveItem.
 */
#pragma once

#include "basewidget.h"
#include "immsgmanager/imrecords.h"
#include "records/innercustomer.h"
#include "tag/labelwithcustomers.h"
#include "vornim_global.h"

#include <QMap>
#include <QVector>

class QButtonGroup;
class QFlowLayout;

namespace Imx {

// One checkable button per label with customers ("未标签客户" first) for
// choosing the receivers of a group message by label.
class VORNIM_EXPORT LableSelectPanel : public BaseWidget
{
    Q_OBJECT

public:
    // Start value of both request ids, meaning that no reply is awaited.
    static constexpr unsigned int kIdle = 0xFFFFFFFFu;

    explicit LableSelectPanel(QWidget *parent = nullptr);
    ~LableSelectPanel() override;

    void afterActive() override;
    void afterDeactive() override;
    void uncheckAllLabels();

    QButtonGroup *buttonGroup() const { return m_group; }
    // Returned by value; QVector shares its data, so the copy costs little until one side writes
    // to it.
    QVector<LabelWithCustomers> labelGroups() const { return m_groups; }

signals:
    void signalAddItem(const QVector<Imx::InnerCustomer> &items);
    void signalRemoveItem(const QVector<Imx::InnerCustomer> &items);

public slots:
    void slotTabButtonClick(int id);

private:
    void onLabelListResponse(unsigned int id, const StaffLabelManageResponse &reply);
    void onMemberResponse(unsigned int id, const GetCustomerByLabelResponse &reply);
    void rebuildButtons();

    QFlowLayout *m_flow = nullptr;
    unsigned int m_labelReqId = kIdle;
    unsigned int m_memberReqId = kIdle;
    QButtonGroup *m_group = nullptr;
    QVector<LabelInfo> m_labels;
    QMap<quint64, LabelInfo> m_labelsById;
    // Leads from a button id to a label id. QButtonGroup ids are int, too narrow for a quint64
    // label id, hence the map.
    QMap<int, quint64> m_buttonLabels;
    QVector<LabelWithCustomers> m_groups;
};

} // namespace Imx
