/*
 * Declares the single-date calendar, a thin layer over a CalandarDisplay that holds the selected
 * time and the highlight type. The getters read from that display, so there is no second copy here
 * to keep in step.
 */
#pragma once

#include "CalandarCtrl/calandardayitem.h"
#include "CalandarCtrl/vorncalanderctrl.h"

class CalandarDisplay;

// A calendar for one date, highlighted as a day, a week or a month.
class VORNBASECONTROL_EXPORT VornCalanderSingleCtrl : public VornCalanderCtrl
{
    Q_OBJECT

public:
    explicit VornCalanderSingleCtrl(bool hideTodayBar = false, QWidget *parent = nullptr);

    void setDate(quint64 time);
    // Same as setDate(), but without emitting signalDateClicked.
    void setPrivateStrDate(quint64 time);
    quint64 getDate() const;
    void setCalanderCtrlType(CalanderCtrlType type);
    CalanderCtrlType getCalanderCtrlType() const;

    void initCurrentDate() override;

signals:
    void signalDatePressed(quint64 time);
    void signalDateClicked(quint64 time);

protected:
    void onSwitchTodary(const QDateTime &dateTime) override;
    CalandarBaseDisplay *getDisplayPanel() override;

private:
    bool showDate(quint64 time);
    void onGridClicked(quint64 time);

    CalandarDisplay *m_display = nullptr;
};
