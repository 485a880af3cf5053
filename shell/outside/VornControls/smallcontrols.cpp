#include "smallcontrols.h"

#include "outsidecalllog.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QStyle>
#include <QVBoxLayout>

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
    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(windowTitle(), this);
    title->setObjectName(QStringLiteral("standInTitle"));
    auto *line = new QLabel(QStringLiteral("这里会从其他软件导出的文件导入自选股；本程序的示例环境不读取任何文件。"), this);
    line->setObjectName(QStringLiteral("standInText"));
    for (QLabel *label : {title, line}) {
        label->setTextFormat(Qt::PlainText);
        layout->addWidget(label);
    }
    auto *close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(QStringLiteral("standInClose"));
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(close);
    layout->addLayout(row);
    setMinimumWidth(360);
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
