#pragma once

#include "lists/conversation/conversationlistprovider.h"

class QWidget;

namespace Imx {

// One of the customer's two conversation lists: the staff contacts whose
// `valid` equals the list's mode (0 or 1).
class VORNIM_EXPORT CustomerConversationListProvider : public ConversationListProvider
{
    Q_OBJECT

public:
    static constexpr int kRowHeight = 65;

    explicit CustomerConversationListProvider(int mode, QObject *parent = nullptr);

    void setOwnerView(QWidget *view);
    int mode() const { return m_mode; }

    void refresh() override;
    void deactivate() override;
    void openConversation(quint64 uid, bool updateModel) override;

    // The cache's conversations of `mode`, in cache order.
    static QVector<UserItem> rowsOfMode(int mode);
    // The other mode's cached rows first, then this list's rows.
    void saveToCache(int mode);
    // Whether a contact belongs in the list of `mode`.
    static bool contactMatches(quint64 uid, int mode);

private:
    QWidget *m_ownerView = nullptr;
    int m_mode;
};

} // namespace Imx
