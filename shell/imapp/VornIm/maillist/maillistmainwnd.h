#pragma once

#include "basewidget.h"
#include "vornim_global.h"

namespace Imx {

class MailListTabView;

// The whole contact list; a double click opens the chat with the customer.
class VORNIM_EXPORT MailListMainWnd : public BaseWidget
{
    Q_OBJECT

public:
    explicit MailListMainWnd(QWidget *parent = nullptr, const QString &name = QString());

    void setCurrentUser(quint64 uid);
    MailListTabView *tabView() const { return m_tabView; }

    void afterActive() override;
    void afterDeactive() override;

public slots:
    void slotDbClickTabItem(quint64 uid);

private:
    MailListTabView *m_tabView = nullptr;
};

} // namespace Imx
