#pragma once

#include "vornim_global.h"
#include "immsgmanager/imrecords.h"
#include "popuptwinkleframedialog.h"

#include <QMap>
#include <QSet>
#include <QVector>

class CustomButton;
class QWidget;

// Dialog in which the adviser attaches labels to a customer or detaches
// them: row A holds the customer's labels, row B all of the adviser's, as
// toggle buttons; each toggle is sent at once. Only the success of the latest
// toggle is acted on; every failure is shown.
class VORNIM_EXPORT LabelEditWidget : public PopupTwinkleFrameDialog
{
    Q_OBJECT

public:
    static constexpr unsigned int kNoRequest = 0xFFFFFFFFu;
    static constexpr int kAttach = 1;
    static constexpr int kDetach = 2;
    static constexpr int kListLabels = 3;

    explicit LabelEditWidget(QWidget *parent = nullptr);
    // Cancels every request still waiting: no reply reaches a closed editor.
    ~LabelEditWidget() override;

    void setUserId(quint64 uid) { m_uid = uid; }
    void setLabels(const QVector<LabelInfo> &labels) { m_customerLabels = labels; }

    quint64 userId() const { return m_uid; }
    QVector<LabelInfo> customerLabels() const { return m_customerLabels; }
    QVector<LabelInfo> allLabels() const { return m_allLabels; }
    CustomButton *attachedButton(const QString &text) const { return m_attachedButtons.value(text); }
    CustomButton *allButton(const QString &text) const { return m_allButtons.value(text); }

signals:
    void signalDeletedTag(quint64 deleUid, quint64 staff_lable_id);

public slots:
    void onAlreadyBtnChecked(bool isChecked);
    void onAllBtnChecked(bool isChecked);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void requestAllLabels(int type, const LabelInfo &label);
    void onStaffLabelManageResponse(unsigned int id, const StaffLabelManageResponse &response);
    void buildLabelGrids();
    void sendRelationRequest(int type, quint64 labelId);
    bool hasCustomerLabel(const LabelInfo &label) const;
    QWidget *buildRow(const QString &caption, const QVector<LabelInfo> &labels, bool customerRow);

    QVector<LabelInfo> m_customerLabels;
    QVector<LabelInfo> m_allLabels;
    QMap<QString, CustomButton *> m_attachedButtons;
    QMap<QString, CustomButton *> m_allButtons;
    quint64 m_uid = 0;
    unsigned int m_listReqId = kNoRequest;
    unsigned int m_relationReqId = kNoRequest;
    // Every attach/detach still waiting, the superseded ones included.
    QSet<unsigned int> m_relationPending;
    QWidget *m_body = nullptr;
};
