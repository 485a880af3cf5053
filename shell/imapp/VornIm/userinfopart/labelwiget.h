#pragma once

#include "vornim_global.h"
#include "basewidget.h"
#include "immsgmanager/imrecords.h"

#include <QVector>

class QGridLayout;
class QPushButton;

// The customer's labels as small tags, three to a row, followed by the edit
// button that opens the label editor; reloads the customer after editing.
class VORNIM_EXPORT LabelWiget : public BaseWidget
{
    Q_OBJECT

public:
    static constexpr unsigned int kNoRequest = 0xFFFFFFFFu;

    explicit LabelWiget(QWidget *parent = nullptr);
    // Cancels the pending reload: its reply never reaches a dead row.
    ~LabelWiget() override;

    void setUserId(quint64 uid) { m_uid = uid; }
    void setLabels(const QVector<LabelInfo> &labels);
    void setEditEnabled(bool enabled);

    quint64 userId() const { return m_uid; }
    QVector<LabelInfo> labels() const { return m_labels; }
    QPushButton *editButton() const { return m_editBtn; }
    QGridLayout *grid() const { return m_grid; }

public slots:
    void onbtnClicked();

private:
    void onGetCustomerInfoByIdResponse(unsigned int id, const GetCustomerInfoByIdResponse &response);

    QGridLayout *m_grid = nullptr;
    QVector<LabelInfo> m_labels;
    quint64 m_uid = 0;
    QPushButton *m_editBtn = nullptr;
    unsigned int m_reqId = kNoRequest;
};
