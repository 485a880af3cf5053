#include "keschatindbutton.h"

#include "datamgr/iminnerdatamgr.h"
#include "vornauthenopt.h"

#include <QPainter>
#include <QTimerEvent>

namespace Imx {

namespace {

constexpr int kTextIndent = 4;
constexpr int kDotGap = 6;
constexpr int kDotSize = 6;
constexpr int kDotRise = 3;

} // namespace

KesChatIndButton::KesChatIndButton(const QString &text, QWidget *parent)
    : QPushButton(parent)
    , m_text(text)
{
    ImInnerDataMgr *cache = ImInnerDataMgr::instance();
    connect(cache, &ImInnerDataMgr::signalChangeUnreadMsg, this, &KesChatIndButton::drawMsgFlag);
    connect(cache, &ImInnerDataMgr::signalFinishedRefreshMailList, this, &KesChatIndButton::slotFinishedRefreshMailList);
}

void KesChatIndButton::setText(const QString &text)
{
    m_text = text;
    update();
}

void KesChatIndButton::drawMsgFlag()
{
    ImInnerDataMgr *cache = ImInnerDataMgr::instance();
    m_hasUnread = cache->getTotalDagnosticUnReadedCount() != 0 || cache->getNormalMsgUnReadedCount() != 0;
    m_blinkCount = -1;
    if (m_hasUnread) {
        if (m_blinkTimerId == -1)
            m_blinkTimerId = startTimer(kBlinkMs, Qt::CoarseTimer);
    } else if (m_blinkTimerId != -1) {
        killTimer(m_blinkTimerId);
        m_blinkTimerId = -1;
    }
    update();
}

void KesChatIndButton::slotChangeUnreadMsg()
{
    drawMsgFlag();
}

void KesChatIndButton::slotFinishedRefreshMailList(int, const QString &)
{
    drawMsgFlag();
}

void KesChatIndButton::onNetIoReady(bool ready)
{
    if (!ready) {
        m_hasUnread = false;
        if (m_blinkTimerId != -1) {
            killTimer(m_blinkTimerId);
            m_blinkTimerId = -1;
        }
        update();
    }
    // The chat runs for account logins only.
    const bool accountLogin = VornAuthenOpt::instance()->m_loginState == VornAuthenOpt::Account;
    ImInnerDataMgr::instance()->netIoReady(ready && accountLogin);
}

void KesChatIndButton::timerEvent(QTimerEvent *event)
{
    if (!m_hasUnread || event->timerId() != m_blinkTimerId) {
        QPushButton::timerEvent(event);
        return;
    }
    m_dotColor = m_blinkCount % 2 == 0 ? QColor(Qt::red) : QColor(Qt::green);
    ++m_blinkCount;
    update();
}

QRect KesChatIndButton::dotRect(const QFontMetrics &metrics) const
{
    const int top = (height() - metrics.height()) / 2;
    const int textWidth = metrics.horizontalAdvance(m_text);
    return QRect(rect().x() + textWidth + kDotGap, top - kDotRise, kDotSize, kDotSize);
}

QRect KesChatIndButton::dotRectForTest() const
{
    return dotRect(fontMetrics());
}

void KesChatIndButton::paintEvent(QPaintEvent *event)
{
    QPushButton::paintEvent(event);
    QPainter painter(this);
    painter.drawText(rect().adjusted(kTextIndent, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, m_text);
    if (!m_hasUnread)
        return;
    painter.setPen(m_dotColor);
    painter.setBrush(QBrush(m_dotColor, Qt::SolidPattern));
    const QRect dot = dotRect(painter.fontMetrics());
    // drawEllipse with a pen covers the rectangle plus the pen: one pixel
    // less each way gives the 6 x 6 px dot.
    painter.drawEllipse(dot.adjusted(0, 0, -1, -1));
}

} // namespace Imx
