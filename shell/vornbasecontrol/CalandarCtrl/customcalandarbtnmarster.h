/*
 * Narrows the base picker to one day, held by a single-day calendar; onPicked is protected so that
 * a subclass building its own page can connect to it.
 */
#pragma once

#include "CalandarCtrl/customcalandarbasemarster.h"

class VornCalanderSingleCtrl;

// A picker for one day; the owner sets the button text.
class VORNBASECONTROL_EXPORT CustomCalandarBtnMarster : public CustomCalandarBaseMarster
{
    Q_OBJECT

public:
    explicit CustomCalandarBtnMarster(bool alignRight = true, bool hideTodayBar = false, QWidget *parent = nullptr);

    void setCurrentDate(unsigned int secs);
    void setStrText(const QString &date);
    VornCalanderSingleCtrl *singleCtrl() const { return m_single; }

signals:
    // Also sent when a new list selects a day or the period tab changes.
    void signalCalandarBarClicked(quint64 time);
    // Sent only for a pick in the calendar.
    void signalClicked(quint64 time);

protected:
    VornCalanderCtrl *createCalanderCtrl(bool hideTodayBar, QWidget *parent) override;
    void onCreate() override;
    void onValidTimesChanged(const QVector<quint64> &times, int index) override;
    void onPicked(quint64 time);

    VornCalanderSingleCtrl *m_single = nullptr;
};
