#pragma once

#include "basepage.h"
#include "maillist/childwndstack.h"
#include "maillist/maillistmainwnd.h"
#include "vornim_global.h"

#include <QPointer>

class IMSearchUi;
class QListWidget;

namespace Imx {

// The adviser's contacts page: navigation between the whole contact list and
// the customer labels, a contact search box, and the two children created on
// first use.
class VORNIM_EXPORT MailListPage : public BasePage
{
    Q_OBJECT

public:
    explicit MailListPage(QWidget *parent = nullptr, const QString &name = QString());

    void recvParam(const DetailPageParam &param, bool activate) override;
    void afterActive() override;
    void afterDeactive() override;
    void onNetIoReady(bool ready) override;

    QListWidget *leftNav() const { return m_leftNav; }
    IMSearchUi *searchUi() const { return m_search; }
    ChildWndStack *childStack() { return &m_stack; }
    MailListMainWnd *mailListMainWnd() const { return m_mainWnd; }

public slots:
    void slotLeftItemChanged(int row);
    void slotsTextChanged(const quint64 &uid);

private:
    void createWg();
    QWidget *createRightWnd();
    ChildWndItem createMailListMainWndWnd();
    ChildWndItem createTagMainWndWnd();
    void updateCustom();

    QListWidget *m_leftNav = nullptr;
    ChildWndStack m_stack;
    IMSearchUi *m_search = nullptr;
    QPointer<MailListMainWnd> m_mainWnd;
};

} // namespace Imx
