#include "localtimewidget.h"

#include "datacontroller/datacontroller.h"
#include "markettime.h"
#include "smallcontrols.h"
#include "vorncfg.h"

#include <QFontMetrics>
#include <QFormLayout>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTimerEvent>

namespace {
const QString kNoTime = QStringLiteral("--:--:--");

// The clock's text, always as wide as the widest it can show in its font
// (--:--:-- or a time of the widest digits), so that a new text never
// changes the width the bar gives it and nothing beside it moves: the
// first answer, a reconnect, a second of wider digits.
class ClockLabel : public ActivityLabel
{
public:
    using ActivityLabel::ActivityLabel;

    QSize sizeHint() const override { return widened(ActivityLabel::sizeHint()); }
    QSize minimumSizeHint() const override { return widened(ActivityLabel::minimumSizeHint()); }

private:
    static int textWidth(const QFontMetrics &fm, const QString &text)
    {
        return fm.boundingRect(QRect(0, 0, 2000, 2000), Qt::AlignLeft | Qt::TextSingleLine, text).width();
    }

    // The label's own hint for the text it shows, with that text's width
    // replaced by the widest one's; margins, frame and padding stay.
    QSize widened(QSize hint) const
    {
        const QFontMetrics fm(font());
        int widest = textWidth(fm, kNoTime);
        for (char digit = '0'; digit <= '9'; ++digit) {
            const QString two(2, QLatin1Char(digit));
            widest = qMax(widest, textWidth(fm, two + QLatin1Char(':') + two + QLatin1Char(':') + two));
        }
        hint.setWidth(qMax(hint.width(), hint.width() - textWidth(fm, text()) + widest));
        return hint;
    }
};
} // namespace

LocalTimeWidget::LocalTimeWidget(QWidget *parent)
    : BaseWidget(parent, QString())
    , m_timeLabel(new ClockLabel(QString(), this))
    , m_statusBtn(new QPushButton(this))
{
    m_statusBtn->setObjectName(QStringLiteral("online"));
    setConnected(false);
    createWg();
    m_timerId = startTimer(1000, Qt::CoarseTimer);
}

LocalTimeWidget::~LocalTimeWidget()
{
    if (m_timerId)
        killTimer(m_timerId);
    cancelTimeRequest();
}

void LocalTimeWidget::createWg()
{
    auto *layout = new QFormLayout(this);
    layout->setSpacing(2);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setFormAlignment(Qt::AlignVCenter);
    m_timeLabel->setText(kNoTime);
    m_timeLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    layout->addRow(m_statusBtn, m_timeLabel);
}

void LocalTimeWidget::afterActive()
{
    requestServerTime();
}

void LocalTimeWidget::afterDeactive()
{
    // The clock keeps running while the bar is inactive.
}

void LocalTimeWidget::cancelTimeRequest()
{
    if (m_timeReqId != 0) {
        DataController::instance()->cancelSub(m_timeReqId);
        m_timeReqId = 0;
    }
}

void LocalTimeWidget::requestServerTime()
{
    cancelTimeRequest();
    // Cancelling a time request only forgets it at the data layer; a reply
    // already on its way is still delivered, so the callback checks that the
    // widget is alive as well.
    QPointer<LocalTimeWidget> self(this);
    // Asked while the link is down, the request does not go out at all.
    m_timeReqSent = DataController::instance()->isNetIoReady();
    m_timeReqId = DataController::instance()->requestTime([self](uint32_t id, int32_t time, int32_t err) {
        if (self)
            self->onServerTime(id, time, err);
    });
}

void LocalTimeWidget::onServerTime(unsigned reqId, int serverTime, int err)
{
    if (reqId == m_timeReqId)
        m_timeReqId = 0;
    if (err != 0) {
        m_offset = kNoOffset;
        return;
    }
    Vorncfg::getInstance()->setSysTime(serverTime);
    m_offset = static_cast<int>(qint64(serverTime) - MarketTime::nowSecs());
    m_serverSecs = serverTime;
    m_sinceServer.start();
    // Shown at once, not a tick later.
    showTime();
}

void LocalTimeWidget::showTime()
{
    if (m_offset == kNoOffset) {
        m_timeLabel->setText(kNoTime);
        return;
    }
    const qint64 now = m_serverSecs + m_sinceServer.elapsed() / 1000;
    Vorncfg::getInstance()->setSysTime(now);
    m_timeLabel->setText(MarketTime::fromSecs(now).toString(QStringLiteral("HH:mm:ss")));
}

void LocalTimeWidget::setConnected(bool connected)
{
    if (!connected) {
        // The server's time is not known without the link, and a time
        // counted on from the last answer would look like the server's.
        cancelTimeRequest();
        m_offset = kNoOffset;
        m_timeLabel->setText(kNoTime);
    } else if (m_timeReqId == 0 || !m_timeReqSent) {
        // The link is up (a first log-in, a reconnect): the time is asked
        // now unless a question that went out on this link is on its way,
        // rather than at the next round of ticks.
        requestServerTime();
    }
    m_statusBtn->setProperty("connected", connected);
    m_statusBtn->setToolTip(connected ? QStringLiteral("行情服务器已连接") : QStringLiteral("行情服务器未连接"));
    m_statusBtn->style()->unpolish(m_statusBtn);
    m_statusBtn->style()->polish(m_statusBtn);
    m_statusBtn->update();
}

QString LocalTimeWidget::timeText() const
{
    return m_timeLabel->text();
}

void LocalTimeWidget::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_timerId) {
        BaseWidget::timerEvent(event);
        return;
    }
    showTime();
    if (--m_countdown < 0) {
        requestServerTime();
        m_countdown = kAskEveryTicks;
    }
}
