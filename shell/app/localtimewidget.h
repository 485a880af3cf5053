#pragma once

#include "basewidget.h"

#include <QElapsedTimer>

#include <climits>
#include <cstdint>

class ActivityLabel;
class QPushButton;

// The status bar's clock: the quote server's time of day in exchange time,
// whatever the machine's zone, counted on from the server's last answer by a
// monotonic clock, so that a change of the machine's clock does not move it.
// It also publishes the server-corrected time to the configuration store
// every second, where the data layer reads it.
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
    void onServerTime(unsigned reqId, int serverTime, int err);

    QString timeText() const;
    int offset() const { return m_offset; }

    // The quote link's state on the "online" button: its dynamic property
    // "connected" (the skin draws both looks) and its tool tip. Link up, it
    // also asks the server's time, unless a question sent on the link is
    // still unanswered.
    void setConnected(bool connected);
    QPushButton *statusButton() const { return m_statusBtn; }

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    void createWg();
    void cancelTimeRequest();
    // The time label from the last answer, or --:--:-- without one.
    void showTime();

    ActivityLabel *m_timeLabel;
    QPushButton *m_statusBtn;
    int m_timerId = 0;
    int m_offset = kNoOffset;
    // The server's last answer, and the time since it came.
    qint64 m_serverSecs = 0;
    QElapsedTimer m_sinceServer;
    int m_countdown = kAskEveryTicks;
    // Kept so that a reply never reaches a widget that is gone.
    uint32_t m_timeReqId = 0;
    // Whether that request went out (the link was up when it was asked).
    bool m_timeReqSent = false;
};
