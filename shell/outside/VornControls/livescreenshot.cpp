/*
 * A small tool window with a line of text and a close button. The button and Escape both go
 * through hideToolBar, so both are logged. The show and hide events, not the two toolbar methods,
 * emit shownChanged.
 */
#include "livescreenshot.h"

#include "outsidecalllog.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

LiveScreenShot::LiveScreenShot(QWidget *parent)
    : QWidget(parent, Qt::Tool)
{
    setObjectName(QStringLiteral("LiveScreenShot"));
    setWindowTitle(QStringLiteral("画线工具"));
    auto *layout = new QHBoxLayout(this);
    auto *line = new QLabel(QStringLiteral("这里会是K线图上的画线工具条；本程序的示例环境没有画线工具。"), this);
    line->setObjectName(QStringLiteral("standInText"));
    line->setTextFormat(Qt::PlainText);
    auto *close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(QStringLiteral("standInClose"));
    connect(close, &QPushButton::clicked, this, &LiveScreenShot::hideToolBar);
    layout->addWidget(line, 1);
    layout->addWidget(close);
    setMinimumSize(360, 48);
}

void LiveScreenShot::showToolBar()
{
    OutsideCallLog::append(QStringLiteral("LiveScreenShot::showToolBar"));
    // On a strip already visible, show does nothing and shownChanged is not repeated; raise still
    // brings it to the front.
    show();
    raise();
}

void LiveScreenShot::hideToolBar()
{
    OutsideCallLog::append(QStringLiteral("LiveScreenShot::hideToolBar"));
    hide();
}

void LiveScreenShot::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    emit shownChanged(true);
}

void LiveScreenShot::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    emit shownChanged(false);
}

void LiveScreenShot::keyPressEvent(QKeyEvent *event)
{
    // Only a bare Escape closes the strip; with Shift or another modifier the key goes to the base
    // class.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        hideToolBar();
        return;
    }
    QWidget::keyPressEvent(event);
}
