#pragma once

#include "basewidget.h"
#include "immsgmanager/imrecords.h"
#include "vornim_global.h"

class QLabel;
class QPushButton;
class UserInfoWidget;

namespace Imx {

// Title row of the chat panel: the peer's round head, name and remark, the
// button of the customer card (adviser side) and the two buttons that open
// the history side panel on its record or picture page.
class VORNIM_EXPORT ChatPanelTitel : public BaseWidget
{
    Q_OBJECT

public:
    static constexpr int kNoRequest = -1;
    static constexpr int kHeadSide = 60;

    explicit ChatPanelTitel(QWidget *parent = nullptr, QString name = QString());
    // Deletes the card and drops a remark reload still waiting.
    ~ChatPanelTitel() override;

    void setUser(qint64 uid, int role);
    void refreshTitle();
    void onCustomerInfoResponse(unsigned int reqId, const GetCustomerInfoByIdResponse &response);

    void afterActive() override {}
    void afterDeactive() override {}

    qint64 userId() const { return m_uid; }
    int role() const { return m_role; }
    int requestId() const { return m_reqId; }
    QPushButton *imgButton() const { return m_imgBt; }
    QPushButton *recordButton() const { return m_recordBt; }
    QPushButton *cardButton() const { return m_editBtn; }
    QLabel *headLabel() const { return m_head; }
    QLabel *nameLabel() const { return m_name; }
    QLabel *remarkLabel() const { return m_remark; }
    UserInfoWidget *customerCard() const { return m_card; }

signals:
    void signalSwitchType(int type);

public slots:
    void slotsImgButClick();
    void slotsRecordButClick();
    void slotsResetTopButClick();
    void openCustomerCard();
    void reloadRemark();

private:
    void cancelRemarkReload();

    qint64 m_uid = -1;
    int m_reqId = kNoRequest;
    QPushButton *m_imgBt = nullptr;
    QPushButton *m_recordBt = nullptr;
    QLabel *m_head = nullptr;
    QLabel *m_name = nullptr;
    QLabel *m_remark = nullptr;
    int m_role = 0;
    UserInfoWidget *m_card = nullptr;
    QPushButton *m_editBtn = nullptr;
};

} // namespace Imx
