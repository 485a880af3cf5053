#include "smallcontrols.h"

#include "outsidecalllog.h"

#include <QMouseEvent>
#include <QStyle>

ActivityLabel::ActivityLabel(const QString &text, QWidget *parent)
    : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
}

void ActivityLabel::mouseReleaseEvent(QMouseEvent *event)
{
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->pos()))
        emit clicked();
}

BellButton::BellButton(QWidget *parent)
    : QPushButton(parent)
{
    setObjectName(QStringLiteral("dingpanbutton"));
    updateLook();
}

void BellButton::setStates(int flags)
{
    m_states = flags;
    updateLook();
}

void BellButton::removeFlag(int flag)
{
    m_states &= ~flag;
    updateLook();
}

void BellButton::updateLook()
{
    setProperty("state", m_states);
    style()->unpolish(this);
    style()->polish(this);
}

KeyPopWnd::KeyPopWnd(QWidget *parent)
    : BaseWidget(parent)
{
    setObjectName(QStringLiteral("KeyPopWnd"));
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
}

SelfStockImportDialog::SelfStockImportDialog(QWidget *parent)
    : BaseDialog(parent)
{
    setObjectName(QStringLiteral("SelfStockImportDialog"));
    setWindowTitle(QStringLiteral("导入自选股"));
}

InfoStyle *InfoStyle::instance()
{
    static InfoStyle *style = new InfoStyle;
    return style;
}

StockWaringDetailWidget::StockWaringDetailWidget(QWidget *parent)
    : BaseWidget(parent)
{
    setObjectName(QStringLiteral("StockWaringDetailWidget"));
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_DeleteOnClose);
    resize(300, 200);
}

void StockWaringDetailWidget::OnStockCodeChange()
{
    OutsideCallLog::append(QStringLiteral("StockWaringDetailWidget::setStockCode(%1)").arg(getStockCode()));
}

void AddZXSuccessTip::showTips(bool added, const QStringList &, const QPoint &, int)
{
    OutsideCallLog::append(QStringLiteral("AddZXSuccessTip::showTips(%1)").arg(added ? "true" : "false"));
}
