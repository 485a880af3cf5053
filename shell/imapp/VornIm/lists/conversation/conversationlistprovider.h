#pragma once

#include "vornim_global.h"
#include "immsgmanager/imrecords.h"
#include "lists/basedataprovider.h"
#include "records/innercustomer.h"
#include "records/useritem.h"

#include <QVector>

namespace Imx {

class ConversationModel;

// Asks the server for the last message and head picture of the conversation
// rows on screen only, and pushes the results into the model.
class VORNIM_EXPORT ConversationListProvider : public BaseDataprovider
{
    Q_OBJECT

public:
    static constexpr unsigned int kIdle = 0xFFFFFFFFu;

    explicit ConversationListProvider(QObject *parent = nullptr);
    ~ConversationListProvider() override;

    virtual void refresh();

    void setModel(ConversationModel *model);
    void setVisibleRange(int first, int count);
    virtual void deactivate();
    virtual void openConversation(quint64 uid, bool updateModel);
    void setUnreadCount(quint64 uid, int count, int role);
    const QVector<UserItem> &conversations() const { return m_rows; }

    int firstRow() const { return m_first; }
    int rowCountShown() const { return m_count; }
    // Indexes into conversations() of the rows on screen.
    QVector<int> visibleRows() const;

    void onGetMsgResponse(unsigned int id, const GetMsgResponse &reply);
    void onZG4CustomerResponse(unsigned int id, const GetZG4CustomerResponse &reply);
    void onHeadImagesReady(unsigned int id);

    // The name a list shows for a contact: the adviser side prefers the
    // real name, the customer side the nickname.
    static QString contactDisplayName(const InnerCustomer &contact);

protected:
    // Head pictures and names from the cache, then the conversation order.
    void decorateAndSort(QVector<UserItem> &rows) const;
    // A new row for a conversation opened now.
    UserItem freshRow(quint64 uid) const;
    // Replaces the first row of `item.uid`, or appends; sorts. Returns the
    // row as stored: a replaced row keeps its role, so that its key in the
    // model stays the same.
    UserItem putRow(UserItem item);
    void cancelRequests();

    int m_first = 0;
    int m_count = 0;
    unsigned int m_headReqId = kIdle;
    unsigned int m_msgReqId = kIdle;
    unsigned int m_zgReqId = kIdle;
    QVector<UserItem> m_rows;
    ConversationModel *m_model = nullptr;

private:
    void requestLastMessages();
    void requestHeadImages();
};

} // namespace Imx
