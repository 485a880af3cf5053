#pragma once

#include "vornim_global.h"
#include "basepage.h"
#include "immsgmanager/imrecords.h"

#include <QVector>

class ASExposeWnd;
class IMSearchUi;
class QPushButton;
class QStackedWidget;

namespace Imx {

class DiagnosticstockTreeView;

// The adviser's stock-diagnosis page: customers with pending or answered
// requests on the left, the chosen customer's requests on the right.
class VORNIM_EXPORT DiagnosticStocksPage : public BasePage
{
    Q_OBJECT

public:
    static constexpr int kPendingTab = 2;
    static constexpr int kAnsweredTab = 3;

    explicit DiagnosticStocksPage(QWidget *parent = nullptr, const QString &name = QString());
    ~DiagnosticStocksPage() override;

    void recvParam(const DetailPageParam &param, bool activate) override;
    void afterActive() override;
    void afterDeactive() override;

    int currentTab() const { return m_tab; }
    quint64 currentCustomer() const { return m_currentUid; }
    const QVector<MsgData> &shownRecords() const { return m_records; }
    DiagnosticstockTreeView *customerTree() const { return m_tree; }
    ASExposeWnd *pendingList() const { return m_pendingList; }
    ASExposeWnd *answeredList() const { return m_answeredList; }
    QPushButton *pendingButton() const { return m_pendingButton; }
    QPushButton *answeredButton() const { return m_answeredButton; }
    IMSearchUi *searchBox() const { return m_search; }
    QStackedWidget *requestStack() const { return m_stack; }

public slots:
    void slotsSerchChanged(const quint64 &uid);
    void slotsChangeClickButton(int id);
    void slotSwitchUserId(quint64 uid);
    void slotdetailWndScrollMaximumValueTrigger(int maxVale);
    void slotNoDetailWndScrollMaximumValueTrigger(int maxVale);
    void slotMsgAleadyZG(qint64 msgId);
    void msgNoticeCallBack(unsigned int reqId, const MsgNotice &data);

private:
    void createWg();
    QWidget *createLeftWidget();
    QWidget *createRightWidget();
    void refreshDiagnosticstockCount();
    void updateCustom();
    void reqMsg(bool reload);
    void onMsgReqResponse(unsigned int id, const GetMsgResponse &reply);
    void onDiagnosisNotice(const MsgNotice &notice);

    ASExposeWnd *m_answeredList = nullptr;
    QPushButton *m_answeredButton = nullptr;
    ASExposeWnd *m_pendingList = nullptr;
    QPushButton *m_pendingButton = nullptr;
    IMSearchUi *m_search = nullptr;
    QStackedWidget *m_stack = nullptr;
    DiagnosticstockTreeView *m_tree = nullptr;
    unsigned int m_reqId = 0xFFFFFFFFu;
    quint64 m_currentUid = ~quint64(0);
    QVector<MsgData> m_records;
    bool m_loadingOlder = false;
    int m_tab = kPendingTab;
};

} // namespace Imx
