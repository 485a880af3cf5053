#pragma once

#include "basewidget.h"

#include <QElapsedTimer>

#include <climits>
#include <cstdint>

class ActivityLabel;
class QPushButton;
class QTimer;

// The status bar's clock: the quote server's time of day in exchange time,
// whatever the machine's zone, counted on from the server's answers by a
// monotonic clock, so that a change of the machine's clock does not move it.
// It also publishes the server-corrected time to the configuration store
// every second, where the data layer reads it.
//
// The server answers in whole seconds, read at some moment between the ask
// and the answer: each answer bounds the server's lead over the monotonic
// clock to an interval a second (plus the round trip) wide, and the clock
// keeps the intersection of its answers' intervals, taking its middle as
// the server's time. As each ask goes out at a second's edge of that
// estimate, each answer about halves the interval: within about 0.25 s of
// the server's second after two answers, within tens of milliseconds after
// a few more. An answer the intersection cannot hold (the server's clock
// was set, a long drift) starts it anew.
//
// Each second is shown at its edge by a precise single-shot timer. The
// shown second only ever moves on by one, and each lasts between half a
// second and a second and a half: a new estimate ahead of what is shown is
// caught up by shorter seconds, one behind by longer ones, so the clock
// never steps back, skips a second or shows one for two. Only an estimate
// more than two seconds from what is shown is shown at once.
class LocalTimeWidget : public BaseWidget
{
    Q_OBJECT

public:
    static constexpr int kNoOffset = INT_MAX;
    static constexpr int kAskEveryTicks = 5;

    explicit LocalTimeWidget(QWidget *parent = nullptr);
    ~LocalTimeWidget() override;

    void afterActive() override;
    void afterDeactive() override;

    void requestServerTime();
    // An answer, taken as read by the server the moment it arrives.
    void onServerTime(unsigned reqId, int serverTime, int err);

    QString timeText() const;
    int offset() const { return m_offset; }
    // How far the server's time may be from the clock's estimate of it
    // (half the width of what the answers leave open), in milliseconds; -1
    // without an answer.
    qint64 uncertaintyMs() const;

    // The quote link's state on the "online" button: its dynamic property
    // "connected" (the skin draws both looks) and its tool tip. Link up, it
    // also asks the server's time, unless a question sent on the link is
    // still unanswered.
    void setConnected(bool connected);
    QPushButton *statusButton() const { return m_statusBtn; }

private:
    void createWg();
    void cancelTimeRequest();
    void answered(unsigned reqId, int serverTime, int err, qint64 askedAtMs);
    // The server's time now, in milliseconds, by the answers so far.
    qint64 estimateMs(qint64 monoMs) const;
    // The timer's due: the shown second moves on (or the dashes stay), and
    // every sixth time the server's time is asked.
    void tick();
    // Shows the estimate's second now, whatever was shown.
    void showEstimate(qint64 monoMs);
    void showSecond(qint64 secs, qint64 monoMs);
    void scheduleTick(qint64 monoMs);
    void forgetTime();

    ActivityLabel *m_timeLabel;
    QPushButton *m_statusBtn;
    QTimer *m_tick;
    QElapsedTimer m_mono;
    int m_offset = kNoOffset;
    // The server's lead over m_mono, in milliseconds: between m_leadLo and
    // m_leadHi, as of m_leadAt; valid while m_haveLead.
    bool m_haveLead = false;
    qint64 m_leadLo = 0;
    qint64 m_leadHi = 0;
    qint64 m_leadAt = 0;
    // The second on the label, and when it went up; valid while m_haveShown.
    bool m_haveShown = false;
    qint64 m_shownSecs = 0;
    qint64 m_shownAt = 0;
    int m_countdown = kAskEveryTicks;
    // Kept so that a reply never reaches a widget that is gone.
    uint32_t m_timeReqId = 0;
    // Whether that request went out (the link was up when it was asked).
    bool m_timeReqSent = false;
};
