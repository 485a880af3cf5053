#pragma once

#include "vornim_global.h"
#include "immsgmanager/imrecords.h"
#include "lists/basedataprovider.h"
#include "records/useritem.h"

#include <QMap>
#include <QVector>

namespace Imx {

class DiagnosticstockModel;

// Builds the diagnosis tree's rows from the chat cache and fetches, per
// group, the customers' last diagnosis messages and head pictures.
class VORNIM_EXPORT DiagnosticstockProvider : public BaseDataprovider
{
    Q_OBJECT

public:
    static constexpr unsigned int kIdle = 0xFFFFFFFFu;

    explicit DiagnosticstockProvider(QObject *parent = nullptr);
    ~DiagnosticstockProvider() override;

    void setModel(DiagnosticstockModel *model);
    void setType(int tab);
    int type() const { return m_tab; }
    void loadData();
    void clearData();
    void msgNoticeCallBack(const MsgNotice &notice);
    void reqGroupData(const QVector<quint64> &uids, uint productId);
    void reqMsg(const QVector<quint64> &uids);
    void onMsgReqResponse(unsigned int id, const GetMsgResponse &reply);
    void onHeadFileResponse(unsigned int id);
    void setMsgRead(qint64 msgId, quint64 uid);
    void onSetMsgReadResponse(unsigned int id, const SetMsgReadStatusResponse &reply);
    void setUnreadCount(quint64 uid, int count);
    void removeUser(quint64 uid);

    const QVector<UserItem> &rows() const { return m_rows; }

private:
    UserItem newRow(quint64 uid) const;
    void cancelPending();

    unsigned int m_headReqId = kIdle;
    // Every read request still waiting, by id: a reply to an earlier one
    // still clears that customer's badge.
    QMap<unsigned int, quint64> m_readReqs;
    QVector<UserItem> m_rows;
    DiagnosticstockModel *m_model = nullptr;
    unsigned int m_msgReqId = kIdle;
    int m_tab = 2;
};

} // namespace Imx
