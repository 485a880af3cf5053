#pragma once

#include "maillist/maillisttabview.h"
#include "vornim_global.h"
#include "immsgmanager/imrecords.h"

#include <QMap>
#include <QVector>

namespace Imx {

// The customers of one label, with a check column for batch unbinding and a
// "删除" button per row.
class VORNIM_EXPORT TagListTabView : public MailListTabView
{
    Q_OBJECT

public:
    static constexpr unsigned int kIdle = 0xFFFFFFFFu;

    explicit TagListTabView(QWidget *parent = nullptr, const QString &name = QString());
    ~TagListTabView() override;

    QVector<TabColumnInfo> columnInfos() const override;
    void setLableId(quint64 id) { m_lableId = id; }
    quint64 lableId() const { return m_lableId; }
    void deleteCheckedItems();
    void setAllChecked(bool checked);

    void afterActive() override;
    void afterDeactive() override;

public slots:
    void slotDeleteItem(QModelIndex index) override;
    void slotDeleteUid(quint64 deleUid, quint64 staff_lable_id);

    int pendingUnbindCount() const { return m_unbinds.size(); }

private:
    // One unbind request on its way: the label and the customers it named.
    struct Unbind
    {
        quint64 label = 0;
        QVector<quint64> uids;
        bool single = false;
    };

    void cancelAll();
    void cancelUnbinds();
    void sendUnbind(const QVector<quint64> &uids, bool single);
    void onUnbindResponse(unsigned int id, const StaffLabelRelationResponse &reply);

    quint64 m_lableId = kNoUid;
    unsigned int m_customersReqId = kIdle;
    QMap<unsigned int, Unbind> m_unbinds;
};

} // namespace Imx
