#pragma once

#include "basepage.h"
#include "detailpageparam.h"

#include <QMap>
#include <QPair>
#include <QString>
#include <QTimer>

#include <functional>

class IocContainer;
class QStackedWidget;

// The page area of the main window: creates the pages of the outside
// libraries by class name on first use, keeps them in a stack and applies
// switch requests on a 300 ms tick, the last request winning. GUI thread only.
class VornPageHelper : public BasePage
{
    Q_OBJECT

public:
    // Where the page creators come from; tests install a container of their own.
    using IocSource = std::function<IocContainer *()>;
    static void setIocSource(IocSource source);

    VornPageHelper(QWidget *parent, QString busName);
    ~VornPageHelper() override;

    void switchPage(int pageId, const DetailPageParam &param);
    int currentPageId() const;
    BasePage *createPage(const QString &className, const QString &pageName);
    void broadcastPageChanged(int pageId, int childId);

    static QString pageCaption(int pageId);
    static QString childCaption(int pageId, int childId);

    void afterActive() override;
    void afterDeactive() override;
    void onNetIoReady(bool ready) override;
    bool preProceEventFilter(QObject *watched, QEvent *event) override;

public slots:
    void slotPageChagneDelay();

private:
    void initPageTable();
    BasePage *currentPage() const;
    // Creates the page of a table entry; a failing container is logged and
    // counts as no page, so a bad outside library cannot end the program.
    BasePage *createPageContained(const QString &className, const QString &pageName);

    DetailPageParam m_pendingParam;
    int m_pendingPageId = -1;
    QTimer m_switchTimer;
    QStackedWidget *m_pageStack = nullptr;
    QMap<int, int> m_pageIndex;
    QMap<int, int> m_indexPage;
    QMap<int, QPair<QString, QString>> m_pageTable;
};
