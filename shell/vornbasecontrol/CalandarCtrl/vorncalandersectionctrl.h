/*
 * Declares the range calendar, which keeps a start and an end time beside the display that marks
 * them. Callers set a range and then listen for sigalDateClick, whose last argument tells a
 * confirmed range from a dismissed one.
 */
#pragma once

#include "CalandarCtrl/vorncalanderctrl.h"

class CalandarSectionDisplay;

// A calendar for a range of days, picked by two presses and confirmed with OK.
class VORNBASECONTROL_EXPORT VornCalanderSectionCtrl : public VornCalanderCtrl
{
    Q_OBJECT

public:
    explicit VornCalanderSectionCtrl(bool hideTodayBar = false, QWidget *parent = nullptr);

    void setDate(quint64 start, quint64 end);
    void getDate(quint64 &start, quint64 &end) const;
    void udpateDisplay();
    void initCurrentDate() override;

signals:
    void signalDateSectionPressed(quint64 start, quint64 end, bool first);
    void sigalDateClick(quint64 start, quint64 end, bool cancelled);

public slots:
    void slotOkClick();
    void slotCancleClick();

protected:
    void emitDate(quint64 start, quint64 end, bool cancelled);
    QWidget *getBottomBar();

    void hideEvent(QHideEvent *event) override;
    void onDateChanged(const QDate &date) override;
    CalandarBaseDisplay *getDisplayPanel() override;

private:
    // True from OK until the next hide; hideEvent() reads it to tell a confirmed close from a
    // dismissal.
    bool m_confirmed = false;
    // Not necessarily the earlier of the two.
    quint64 m_startTime = 0;
    quint64 m_endTime = 0;
    CalandarSectionDisplay *m_display = nullptr;
};
