#pragma once

#include "vornim_global.h"
#include "immsgmanager/imrecords.h"
#include "popupwindow.h"
#include "records/innercustomer.h"

#include <QPixmap>
#include <QSet>

class CustomEditWidget;
class LabelWiget;
class QLabel;
class QPushButton;

// Pop-up card of one customer for an adviser: head, name, remark, labels,
// product and funds. Remark and funds are edited in place and written back
// at once; "发消息" opens the chat with the customer.
class VORNIM_EXPORT UserInfoWidget : public PopupWindow
{
    Q_OBJECT

public:
    static constexpr unsigned int kNoRequest = 0xFFFFFFFFu;
    static constexpr unsigned int kUpdateRemark = 1;
    static constexpr unsigned int kUpdateFunds = 2;

    explicit UserInfoWidget(QWidget *parent = nullptr);
    // Cancels the pending load and every update still waiting.
    ~UserInfoWidget() override;

    void setUserID(quint64 uid);

    QLabel *headLabel() const { return m_head; }
    QLabel *nameCaption() const { return m_nameCaption; }
    QLabel *nameValue() const { return m_nameValue; }
    QLabel *productValue() const { return m_productValue; }
    CustomEditWidget *remarkEditor() const { return m_remarkEdit; }
    CustomEditWidget *fundEditor() const { return m_fundEdit; }
    LabelWiget *labelStrip() const { return m_labels; }
    QPushButton *sendButton() const { return m_sendBtn; }
    const Imx::InnerCustomer &editRecord() const { return m_edit; }
    const Imx::InnerCustomer &displayRecord() const { return m_display; }

    static QPixmap PixmapToRound(QPixmap &source, int radius);
    // The funds as the card shows them: "--" when not set, else whole units.
    static QString fundsText(double realAssets);
    // Shows the picture at path as a round head on label; while the
    // program's pool reads it the round is empty.
    static void drawUserImage(QLabel *label, const QString &path);

signals:
    void changeUserInfo(qulonglong uid);
    void remarkchanged();

public slots:
    void onRemarkEditFinished(const QString &strText);
    void onFundEditFinished(const QString &strText);
    void onSwitchToChat();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void createWg() override;
    void updateText();
    void onGetCustomerInfoByIdResponse(unsigned int id, const GetCustomerInfoByIdResponse &response);
    void sendUpdateInfoRequest(unsigned int type, const Imx::InnerCustomer &record);
    void cancelReq();
    void applyFundValidator();

    GetCustomerInfoByIdResponse m_responseData;
    Imx::InnerCustomer m_display;
    Imx::InnerCustomer m_edit;
    unsigned int m_infoReqId = kNoRequest;
    unsigned int m_updateReqId = kNoRequest;
    QSet<unsigned int> m_updatePending;

    QLabel *m_head = nullptr;
    QLabel *m_nameCaption = nullptr;
    QLabel *m_nameValue = nullptr;
    QLabel *m_productValue = nullptr;
    CustomEditWidget *m_remarkEdit = nullptr;
    CustomEditWidget *m_fundEdit = nullptr;
    LabelWiget *m_labels = nullptr;
    QPushButton *m_sendBtn = nullptr;
};
