#pragma once

#include "maillist/maillisttabview.h"
#include "vornim_global.h"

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

private:
    void cancelAll();

    quint64 m_lableId = kNoUid;
    unsigned int m_customersReqId = kIdle;
    unsigned int m_unbindReqId = kIdle;
    unsigned int m_batchReqId = kIdle;
    quint64 m_unbindUid = kNoUid;
};

} // namespace Imx
