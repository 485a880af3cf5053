#pragma once

#include "CalandarCtrl/vorncalanderctrl.h"

class CalandarDisplay;
class QButtonGroup;
class QCheckBox;

// The half of a trading day; the values are the ids of the check boxes.
enum AmpmType : int {
    AmpmMorning = 0,
    AmpmAfternoon = 1,
};

// A calendar for one trading day together with its morning or afternoon session.
class VORNBASECONTROL_EXPORT VornCalanderSingleAmPmCtrl : public VornCalanderCtrl
{
    Q_OBJECT

public:
    explicit VornCalanderSingleAmPmCtrl(bool hideTodayBar = false, QWidget *parent = nullptr);

    void setDate(quint64 time, AmpmType half);
    void setPrivateStrDate(quint64 time, AmpmType half);
    void getDate(quint64 &time, AmpmType &half) const;

    void initCurrentDate() override;

signals:
    void signalDatePressed(quint64 time, AmpmType half);

protected:
    void setAmpmType(AmpmType half);
    QWidget *createBottomWnd();

    void onSwitchTodary(const QDateTime &dateTime) override;
    CalandarBaseDisplay *getDisplayPanel() override;

private:
    bool showDate(quint64 time);
    void onSubmit();

    QButtonGroup *m_group = nullptr;
    QCheckBox *m_morning = nullptr;
    QCheckBox *m_afternoon = nullptr;
    CalandarDisplay *m_display = nullptr;
    AmpmType m_half = AmpmMorning;
};

Q_DECLARE_METATYPE(AmpmType)
