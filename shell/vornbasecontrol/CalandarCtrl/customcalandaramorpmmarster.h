/*
 * Extends the pop-up day picker with a session, so an AmpmType half travels beside the time in the
 * setter, the getter and the signal, while creation and list changes go through the hooks of the
 * base class.
 */
#pragma once

#include "CalandarCtrl/customcalandarbasemarster.h"
#include "CalandarCtrl/vorncalandersingleampmctrl.h"

// A picker for a trading day and its session; OK announces both.
class VORNBASECONTROL_EXPORT CustomCalandarAmOrPmMarster : public CustomCalandarBaseMarster
{
    Q_OBJECT

public:
    explicit CustomCalandarAmOrPmMarster(bool alignRight = true, bool hideTodayBar = false, QWidget *parent = nullptr);

    void setCurrentDate(quint64 time, AmpmType half);
    void getCurrentDate(quint64 &time, AmpmType &half) const;
    VornCalanderSingleAmPmCtrl *ampmCtrl() const { return m_ampm; }

signals:
    void sigalDateClick(quint64 time, AmpmType half);

protected:
    VornCalanderCtrl *createCalanderCtrl(bool hideTodayBar, QWidget *parent) override;
    void onCreate() override;
    void onValidTimesChanged(const QVector<quint64> &times, int index) override;

private:
    void onConfirmed(quint64 time, AmpmType half);

    // Starts null, so ampmCtrl() can return null early on.
    VornCalanderSingleAmPmCtrl *m_ampm = nullptr;
};
