#pragma once

#include "vornim_global.h"
#include "immsgmanager/imrecords.h"

#include <QTreeView>

class QItemSelectionModel;

namespace Imx {

class DiagnosticstockModel;
class DiagnosticstockProvider;
class DiagnosticstocDelegate;

// The customer column of the diagnosis page: customers of one tab grouped
// by product. Announces the customer the adviser picks.
class VORNIM_EXPORT DiagnosticstockTreeView : public QTreeView
{
    Q_OBJECT

public:
    explicit DiagnosticstockTreeView(QWidget *parent = nullptr);

    void setType(int tab);
    virtual void loadData();
    virtual void clearData();
    void msgNoticeCallBack(const MsgNotice &notice);
    void removeUser(quint64 uid);
    void setMsgRead(qint64 msgId, quint64 uid);
    void selectUser(quint64 uid);
    void loadGroupData(const QModelIndex &group);

    quint64 currentUser() const { return m_currentUid; }
    DiagnosticstockModel *treeModel() const { return m_model; }
    DiagnosticstockProvider *provider() const { return m_provider; }
    DiagnosticstocDelegate *treeDelegate() const { return m_delegate; }

signals:
    void signalSwitchUserId(quint64 uid);

public slots:
    void onExpandedFromDegetel(const QModelIndex &index);
    void slotReadMsg(quint64 uid);
    void itemClicked(const QModelIndex &index);
    void slotModelReset();

private:
    bool isCustomerRow(const QModelIndex &index) const;
    void choose(const QModelIndex &customer);

    DiagnosticstockModel *m_model = nullptr;
    QItemSelectionModel *m_selection = nullptr;
    DiagnosticstockProvider *m_provider = nullptr;
    DiagnosticstocDelegate *m_delegate = nullptr;
    int m_tab = 2;
    quint64 m_currentUid = ~quint64(0);
};

} // namespace Imx
