#pragma once

#include "lists/basedataprovider.h"
#include "records/innercustomer.h"
#include "vornim_global.h"

#include <QSet>
#include <QVector>

struct GetMstTimeResponse;
struct GetUserLoginStatusResponse;

namespace Imx {

class MailListModel;

// Keeps the table's own copy of its contacts, asks the servers about the
// rows on screen only (head images, chat times, then online state), merges
// the answers into the copy and publishes the copy to the model.
class VORNIM_EXPORT MailListProvider : public BaseDataprovider
{
    Q_OBJECT

public:
    static constexpr unsigned int kIdle = 0xFFFFFFFFu;

    explicit MailListProvider(QObject *parent = nullptr);
    ~MailListProvider() override;

    void setModel(MailListModel *model) { m_model = model; }
    void setMailListVec(const QVector<InnerCustomer> &contacts) { m_contacts = contacts; }
    QVector<InnerCustomer> mailListVec() const { return m_contacts; }

    void refreshModel();
    void reqRangeData(int first, int count);
    void clear();
    void removeByUid(quint64 uid);
    void removeChecked(const QVector<InnerCustomer> &records);
    // Drops these customers from the copy in one pass.
    void removeUids(const QSet<quint64> &uids);

    unsigned int headReqId() const { return m_headReqId; }
    unsigned int timeReqId() const { return m_timeReqId; }
    unsigned int loginReqId() const { return m_loginReqId; }

private:
    QVector<quint64> windowUids() const;
    int windowEnd() const;
    void reqHeadIcons();
    void reqMsgTime();
    void reqLoginStatus();
    void onMsgTimeResponse(unsigned int id, const GetMstTimeResponse &reply);
    void onOnlineStatusResponse(unsigned int id, const GetUserLoginStatusResponse &reply);

    int m_first = 0;
    int m_count = 0;
    QVector<InnerCustomer> m_contacts;
    unsigned int m_headReqId = kIdle;
    unsigned int m_timeReqId = kIdle;
    unsigned int m_loginReqId = kIdle;
    MailListModel *m_model = nullptr;
};

} // namespace Imx
