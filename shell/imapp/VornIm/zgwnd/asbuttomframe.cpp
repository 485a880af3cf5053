/*
 * Lays the buttons out at the right and paints the time text by hand at the left. The list type
 * given at construction decides the buttons: 0 gives the single close button, any other value the
 * cancel and send pair. Clicks are only passed on as signals.
 */
#include "asbuttomframe.h"

#include "aspubutton.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QPainter>

// The time text is built at once but stays hidden, as m_show starts false, until setDiagnoseTime
// is called with show true.
ASButtomFrame::ASButtomFrame(int listType, uint time, QWidget *parent)
    : QFrame(parent)
    , m_time(diagnoseText(time))
    , m_listType(listType)
{
    auto *layout = new QHBoxLayout(this);
    layout->addStretch(1);
    if (listType == 0) {
        auto *close = new QPushButton(QStringLiteral("收起"), this);
        close->setObjectName(QStringLiteral("ASCloseBtn"));
        close->setFixedSize(57, 30);
        connect(close, &QPushButton::clicked, this, &ASButtomFrame::signalHideBtnClicked);
        layout->addWidget(close, 0);
    } else {
        auto *cancel = new ASPubutton(57, 30, QStringLiteral("取消"), QStringLiteral("ASCancleBtn"), this);
        auto *send = new ASPubutton(57, 30, QStringLiteral("发送"), QStringLiteral("ASReplyBtn"), this);
        connect(cancel, &QPushButton::clicked, this, &ASButtomFrame::signalCancleBtnClicked);
        connect(send, &QPushButton::clicked, this, &ASButtomFrame::signalEnsureBtnClicked);
        layout->addWidget(cancel, 0);
        layout->addWidget(send, 0);
    }
}

QString ASButtomFrame::diagnoseText(uint time)
{
    // time counts seconds since the start of 1970 in UTC and is shown in local time.
    return QDateTime::fromSecsSinceEpoch(time).toString(QStringLiteral("yyyy/MM/dd hh:mm"))
           + QStringLiteral("（诊断时间）");
}

void ASButtomFrame::setDiagnoseTime(uint time, bool show)
{
    m_time = diagnoseText(time);
    m_show = show;
    // The text is painted, not held in a label, so a change needs a repaint.
    update();
}

void ASButtomFrame::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.setPen(QColor(QStringLiteral("#B2B2B2")));
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, m_show ? m_time : QString());
}
