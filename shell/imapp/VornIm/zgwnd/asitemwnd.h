#pragma once

#include "assertstkdata.h"
#include "vornim_global.h"

#include <QFrame>

class ASButtomFrame;
class ASTopFrame;
class ItemEditWnd;

// One diagnosis request in a request list: its title row and a collapsible
// body with the reply editor and the bottom row.
class VORNIM_EXPORT ASItemWnd : public QFrame
{
    Q_OBJECT

public:
    static constexpr int kEditorHeight = 237;

    ASItemWnd(int index, int listType, const AssertStkData &data, QWidget *parent = nullptr);

    qint64 index() const { return m_index; }
    void setIndex(qint64 index);
    qint64 requestId() const { return m_requestId; }
    quint64 customer() const { return m_customer; }
    void setCurrentUser(quint64 uid) { m_customer = uid; }
    int listType() const { return m_listType; }
    const AssertStkData &data() const { return m_data; }

    ASTopFrame *topFrame() const { return m_top; }
    ASButtomFrame *bottomFrame() const { return m_bottom; }
    ItemEditWnd *editor() const { return m_editor; }
    QFrame *body() const { return m_body; }

signals:
    void signalRecentItemSelect(qint64 index);
    void signalMsgAleadyZG(qint64 msgid);

public slots:
    void slotHideClicked();
    void slotCancleClicked();
    void slotFindAndReplyClicked();
    void slotEnsureClicked();

private:
    QFrame *m_body = nullptr;
    ASTopFrame *m_top = nullptr;
    ASButtomFrame *m_bottom = nullptr;
    AssertStkData m_data;
    ItemEditWnd *m_editor = nullptr;
    int m_listType = 0;
    qint64 m_index = 0;
    qint64 m_requestId = 0;
    quint64 m_customer = 0;
};
