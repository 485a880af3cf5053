#include "vornpagehelper.h"

#include "pagefactory.h"

#include <QDebug>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <exception>

VornPageHelper::VornPageHelper(QWidget *parent, QString busName)
    : BasePage(parent, busName)
    , m_pageStack(new QStackedWidget(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_pageStack);
    m_pageTable.insert(0, qMakePair(QStringLiteral("HomePage"), QStringLiteral("home_page")));
    m_switchTimer.setInterval(300);
    connect(&m_switchTimer, &QTimer::timeout, this, &VornPageHelper::slotPageChagneDelay);
    m_switchTimer.start();
}

void VornPageHelper::switchPage(int pageId, const DetailPageParam &param)
{
    m_pendingPageId = pageId;
    m_pendingParam = param;
}

int VornPageHelper::currentPageId() const
{
    const int index = m_pageStack->currentIndex();
    return index < 0 ? -1 : m_indexPage.value(index, -1);
}

BasePage *VornPageHelper::createPage(const QString &className, const QString &pageName)
{
    if (className.isEmpty())
        return nullptr;
    try {
        return PageFactory::getIoc()->create(className.toStdString(), this, pageName);
    } catch (const std::exception &e) {
        qDebug() << "VornPageHelper::createPage:" << className << e.what();
        return nullptr;
    }
}

void VornPageHelper::broadcastPageChanged(int pageId, int childId)
{
    broadcastMessage({{QStringLiteral("vorn_cmd"), QStringLiteral("page_changed")},
                      {QStringLiteral("page_id"), QString::number(pageId)},
                      {QStringLiteral("vorn_child_cmd"), QString::number(childId)}});
}

QString VornPageHelper::pageCaption(int)
{
    return QString();
}

QString VornPageHelper::childCaption(int, int)
{
    return QString();
}

void VornPageHelper::afterActive()
{
    if (BasePage *page = currentPage())
        page->afterActive();
}

void VornPageHelper::afterDeactive()
{
    if (BasePage *page = currentPage())
        page->afterDeactive();
}

void VornPageHelper::onNetIoReady(bool ready)
{
    if (BasePage *page = currentPage())
        page->onNetIoReady(ready);
}

bool VornPageHelper::preProceEventFilter(QObject *watched, QEvent *event)
{
    BasePage *page = currentPage();
    return page ? page->preProceEventFilter(watched, event) : false;
}

void VornPageHelper::slotPageChagneDelay()
{
    if (m_pendingPageId == -1)
        return;
    const int id = m_pendingPageId;
    const DetailPageParam param = m_pendingParam;
    m_pendingPageId = -1;
    m_pendingParam = DetailPageParam();
    if (!m_pageTable.contains(id) || m_pageIndex.contains(id))
        return;
    BasePage *page = createPage(m_pageTable.value(id).first, m_pageTable.value(id).second);
    if (!page)
        return;
    page->setOwner(this);
    const int index = m_pageStack->addWidget(page);
    m_indexPage.insert(index, id);
    m_pageIndex.insert(id, index);
    m_pageStack->setCurrentIndex(index);
    page->recvParam(param, false);
    broadcastPageChanged(id, param.childWndId);
}

BasePage *VornPageHelper::currentPage() const
{
    return qobject_cast<BasePage *>(m_pageStack->currentWidget());
}
