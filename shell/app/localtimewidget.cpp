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
#include <QTimer>

namespace {
const QString kNoTime = QStringLiteral("--:--:--");

constexpr qint64 kSecondMs = 1000;
// How long a shown second may last while the clock slews to a new estimate.
constexpr qint64 kShortestSecondMs = 500;
constexpr qint64 kLongestSecondMs = 1500;
// An estimate further than this from the shown second is shown at once.
constexpr qint64 kStepBeyondSecs = 2;
// The monotonic clock and the server's may drift apart by up to 100 ppm:
// what the answers left open widens by that much as it ages.
constexpr qint64 kDriftDivisor = 10000;

qint64 floorDiv(qint64 value, qint64 by)
{
    return value >= 0 ? value / by : -((-value + by - 1) / by);
}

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
    , m_tick(new QTimer(this))
{
    m_mono.start();
    m_statusBtn->setObjectName(QStringLiteral("online"));
    setConnected(false);
    createWg();
    m_tick->setSingleShot(true);
    m_tick->setTimerType(Qt::PreciseTimer);
    connect(m_tick, &QTimer::timeout, this, &LocalTimeWidget::tick);
    m_tick->start(int(kSecondMs));
}

LocalTimeWidget::~LocalTimeWidget()
{
    m_tick->stop();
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
    // Each reply carries the moment its own question went out, so that an
    // earlier question's late answer is bounded by its own round trip.
    const qint64 askedAt = m_mono.elapsed();
    m_timeReqId = DataController::instance()->requestTime([self, askedAt](uint32_t id, int32_t time, int32_t err) {
        if (self)
            self->answered(id, time, err, askedAt);
    });
}

void LocalTimeWidget::onServerTime(unsigned reqId, int serverTime, int err)
{
    answered(reqId, serverTime, err, m_mono.elapsed());
}

void LocalTimeWidget::answered(unsigned reqId, int serverTime, int err, qint64 askedAtMs)
{
    if (reqId == m_timeReqId)
        m_timeReqId = 0;
    if (err != 0) {
        forgetTime();
        m_timeLabel->setText(kNoTime);
        return;
    }
    const qint64 now = m_mono.elapsed();
    const qint64 asked = qMin(askedAtMs, now);
    // The server read serverTime (its clock's whole second) at some moment
    // between the ask and now.
    qint64 lo = qint64(serverTime) * kSecondMs - now;
    qint64 hi = qint64(serverTime) * kSecondMs + kSecondMs - asked;
    if (m_haveLead) {
        const qint64 widen = (now - m_leadAt) / kDriftDivisor + 1;
        const qint64 keptLo = qMax(lo, m_leadLo - widen);
        const qint64 keptHi = qMin(hi, m_leadHi + widen);
        if (keptLo <= keptHi) {
            lo = keptLo;
            hi = keptHi;
        }
    }
    m_haveLead = true;
    m_leadLo = lo;
    m_leadHi = hi;
    m_leadAt = now;
    const qint64 target = floorDiv(estimateMs(now), kSecondMs);
    m_offset = static_cast<int>(target - MarketTime::nowSecs());
    // The first answer is shown at once, not a tick later; a later one only
    // moves the next second's edge, unless it is a new time altogether.
    if (!m_haveShown || qAbs(target - m_shownSecs) > kStepBeyondSecs)
        showEstimate(now);
    else
        scheduleTick(now);
}

qint64 LocalTimeWidget::uncertaintyMs() const
{
    return m_haveLead ? (m_leadHi - m_leadLo + 1) / 2 : -1;
}

qint64 LocalTimeWidget::estimateMs(qint64 monoMs) const
{
    return monoMs + m_leadLo + (m_leadHi - m_leadLo) / 2;
}

void LocalTimeWidget::tick()
{
    const qint64 now = m_mono.elapsed();
    if (!m_haveLead) {
        m_timeLabel->setText(kNoTime);
        m_tick->start(int(kSecondMs));
    } else if (!m_haveShown) {
        showEstimate(now);
    } else {
        const qint64 target = floorDiv(estimateMs(now), kSecondMs);
        if (qAbs(target - m_shownSecs) > kStepBeyondSecs) {
            showEstimate(now);
        } else {
            showSecond(m_shownSecs + 1, now);
            scheduleTick(now);
        }
    }
    // Asked at a second's edge of the estimate, the answer tells on which
    // side of it the server's edge lies.
    if (--m_countdown < 0) {
        requestServerTime();
        m_countdown = kAskEveryTicks;
    }
}

void LocalTimeWidget::showEstimate(qint64 monoMs)
{
    showSecond(floorDiv(estimateMs(monoMs), kSecondMs), monoMs);
    scheduleTick(monoMs);
}

void LocalTimeWidget::showSecond(qint64 secs, qint64 monoMs)
{
    m_haveShown = true;
    m_shownSecs = secs;
    m_shownAt = monoMs;
    Vorncfg::getInstance()->setSysTime(secs);
    m_timeLabel->setText(MarketTime::fromSecs(secs).toString(QStringLiteral("HH:mm:ss")));
}

void LocalTimeWidget::scheduleTick(qint64 monoMs)
{
    // The estimate's next edge, kept to a second of half to one and a half
    // seconds from the moment the shown one went up.
    const qint64 edgeIn = (m_shownSecs + 1) * kSecondMs - estimateMs(monoMs);
    const qint64 lasting = qBound(kShortestSecondMs, monoMs - m_shownAt + edgeIn, kLongestSecondMs);
    m_tick->start(int(qMax<qint64>(0, m_shownAt + lasting - monoMs)));
}

void LocalTimeWidget::forgetTime()
{
    m_offset = kNoOffset;
    m_haveLead = false;
    m_haveShown = false;
}

void LocalTimeWidget::setConnected(bool connected)
{
    if (!connected) {
        // The server's time is not known without the link, and a time
        // counted on from the last answer would look like the server's.
        cancelTimeRequest();
        forgetTime();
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
