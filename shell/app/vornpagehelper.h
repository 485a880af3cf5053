#pragma once

#include "basepage.h"
#include "detailpageparam.h"

#include <QMap>
#include <QPair>
#include <QTimer>

class QStackedWidget;

// Page stack of the main window: pages are created by class name on first
// use and switched by a repeating 300 ms timer, the last request winning.
class VornPageHelper : public BasePage
{
    Q_OBJECT

public:
    VornPageHelper(QWidget *parent, QString busName);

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
    BasePage *currentPage() const;

    DetailPageParam m_pendingParam;
    int m_pendingPageId = -1;
    QTimer m_switchTimer;
    QStackedWidget *m_pageStack;
    QMap<int, int> m_pageIndex;
    QMap<int, int> m_indexPage;
    QMap<int, QPair<QString, QString>> m_pageTable;
};
