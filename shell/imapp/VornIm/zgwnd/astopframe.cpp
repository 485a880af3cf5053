/*
 * Draws the title and time of a request and places one button at the right. setData() formats the
 * time once, and paintEvent() draws the stored strings by hand, cutting the title where the time
 * box begins. A press on the row sets topClick, restyles the frame and emits two signals, while
 * the button reports through its own signal.
 */
#include "astopframe.h"

#include "aspubutton.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

ASTopFrame::ASTopFrame(int listType, QWidget *parent)
    : QFrame(parent)
    , m_title(QStringLiteral("--"))
    , m_time(QStringLiteral("----/--/-- --:--"))
    , m_listType(listType)
{
    m_font.setFamily(QStringLiteral("Microsoft YaHei"));
    m_font.setPixelSize(14);
    setObjectName(QStringLiteral("TopWnd"));
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);

    m_button = new ASPubutton(100, 30, listType != 0 ? QStringLiteral("回复") : QStringLiteral("查看"),
                              QStringLiteral("ASReplyOrFindBtn"), this);
    // Replaces the width of 100 given above, so the button measures 75 by 30.
    m_button->setFixedWidth(75);
    setFixedHeight(52);
    connect(m_button, &QPushButton::clicked, this, &ASTopFrame::signalBtnClicked);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 26, 0);
    layout->addStretch(1);
    layout->addWidget(m_button, 0);
    setContentsMargins(25, 0, 0, 0);
}

void ASTopFrame::setData(const QString &title, uint time)
{
    m_title = title;
    m_time = QDateTime::fromSecsSinceEpoch(time).toString(QStringLiteral("yyyy/MM/dd hh:mm"));
    update();
}

void ASTopFrame::setTopClick(bool value)
{
    m_topClick = value;
    repolish();
    emit signalTopClick();
}

void ASTopFrame::repolish()
{
    // Qt applies style sheet rules that select on a property such as topClick anew only when the
    // widget is polished again.
    style()->unpolish(this);
    style()->polish(this);
    update();
}

void ASTopFrame::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    m_topClick = true;
    repolish();
    emit signalTopClick();
    emit signalRecentClicked();
}

void ASTopFrame::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.setFont(m_font);
    const int width = this->width();
    const int timeWidth = painter.fontMetrics().horizontalAdvance(m_time);
    // With a width of 600 and a time text of 110, a is 370: the title gets 0 to 370, the time box
    // 370 to 490, and the last 110 pixels stay free for the button.
    const int a = width - timeWidth - kTimeBoxWidth;

    painter.setPen(QColor(QStringLiteral("#B2B2B2")));
    painter.drawText(QRect(a, 0, kTimeBoxWidth, height()), Qt::AlignCenter, m_time);

    painter.setPen(QColor(QStringLiteral("#262626")));
    // On a narrow row a can be negative; the clamp then leaves the title no width.
    const QString title = painter.fontMetrics().elidedText(m_title, Qt::ElideRight, std::max(0, a));
    painter.drawText(QRect(0, 0, std::max(0, a), height()), Qt::AlignLeft | Qt::AlignVCenter, title);
}
