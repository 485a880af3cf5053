/*
 * Keeps a count caption in step with the strip of customer cards below it. Changes made here go to
 * the strip first; after adding or removing, the count is read back from its uids, so duplicates
 * and unknown uids do not skew it. A removal that leaves the strip empty raises signalEmpty, while
 * clearing and deactivating stay silent.
 */
#include "groupsending/customtablewidget.h"

#include "groupsending/customheadview.h"

#include <QLabel>
#include <QVBoxLayout>

namespace Imx {

namespace {

QString countText(int n)
{
    return QStringLiteral("你即将给以下客户发送消息，共%1个：").arg(n);
}

} // namespace

CustomTableWidget::CustomTableWidget(QWidget *parent, const QString &name)
    : BaseWidget(parent, name)
{
    createWg();
}

void CustomTableWidget::createWg()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_caption = new QLabel(this);
    m_caption->setObjectName(QStringLiteral("textDesc"));
    m_caption->setFixedHeight(40);
    m_caption->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_caption->setTextFormat(Qt::PlainText);
    m_view = new CustomHeadView(this);
    layout->addWidget(m_caption);
    layout->addWidget(m_view);
    connect(m_view, &CustomHeadView::signalClick, this, &CustomTableWidget::slotsClickClose);
}

void CustomTableWidget::showCount()
{
    m_caption->setText(countText(m_view->getUids().size()));
}

void CustomTableWidget::addItems(const QVector<InnerCustomer> &customers)
{
    m_view->addItems(customers);
    if (!m_captionHidden)
        showCount();
}

void CustomTableWidget::removeItems(const QVector<InnerCustomer> &customers)
{
    m_view->removeItems(customers);
    if (!m_captionHidden)
        showCount();
    // Asks for the state, not the change: removing from a strip that was already empty raises the
    // signal as well.
    if (m_view->getUids().isEmpty())
        emit signalEmpty();
}

void CustomTableWidget::clearItems()
{
    m_view->clearItems();
    if (!m_captionHidden)
        m_caption->setText(countText(0));
}

QVector<quint64> CustomTableWidget::getUids() const
{
    return m_view->getUids();
}

void CustomTableWidget::setTipHidden(bool hide)
{
    m_captionHidden = hide;
    if (hide) {
        m_caption->hide();
    } else {
        m_caption->setText(countText(0));
        m_caption->show();
        m_caption->update();
    }
}

void CustomTableWidget::slotsClickClose(quint64 uid)
{
    m_view->removeUid(uid);
    showCount();
    // The uid is already out of the strip here, so a receiver that calls getUids() sees the list
    // without it. Only the close button raises this signal; removeItems does not.
    emit signalRemoveUid(uid);
    if (m_view->getUids().isEmpty())
        emit signalEmpty();
}

void CustomTableWidget::afterActive()
{
}

void CustomTableWidget::afterDeactive()
{
    // resetData instead of clearItems, so a head download still running is cancelled too.
    m_view->resetData();
    if (!m_captionHidden)
        m_caption->setText(countText(0));
}

} // namespace Imx
