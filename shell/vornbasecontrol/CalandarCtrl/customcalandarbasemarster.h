#pragma once

#include "vornbasecontrol_global.h"

#include <QFrame>
#include <QVector>

class CalandarButton;
class QMenu;
class QWidgetAction;
class VornCalanderCtrl;

// Base of the date pickers: a button that opens a calendar in a pop-up menu.
class VORNBASECONTROL_EXPORT CustomCalandarBaseMarster : public QFrame
{
    Q_OBJECT

public:
    explicit CustomCalandarBaseMarster(bool alignRight = true, bool hideTodayBar = false, QWidget *parent = nullptr);

    virtual void createWg();

    void addValidTimes(const QVector<quint64> &times, int index);
    void initCurrentDate();
    void setAutoTimesFill(bool allValid);
    void justMargin(int left, int spacing);

    CalandarButton *calandarButton() const { return m_button; }
    QMenu *menu() const { return m_menu; }
    VornCalanderCtrl *calanderCtrl() const { return m_calander; }

protected:
    virtual VornCalanderCtrl *createCalanderCtrl(bool hideTodayBar, QWidget *parent);
    virtual void onCreate();
    virtual void onValidTimesChanged(const QVector<quint64> &times, int index);
    virtual void onClickCalandarBtn();

    bool eventFilter(QObject *watched, QEvent *event) override;

    // Builds the menu around `content` and the button; no calendar is made.
    void buildMenu(QWidget *content);
    void setCalanderCtrl(VornCalanderCtrl *calander) { m_calander = calander; }
    bool hideTodayBar() const { return m_hideTodayBar; }
    // Opens the menu under `globalPos`; `contentWidth` is what right alignment
    // moves it back by, and `notify` runs onClickCalandarBtn first.
    void openMenuAt(const QPoint &globalPos, int contentWidth, bool notify);

    // Of valid times, the one a picker starts on: the day after today when
    // there is one, today itself when it is the last, else the last day.
    static quint64 timeAfterToday(const QVector<quint64> &times);

private:
    void openMenu(const QPoint &globalPos);

    bool m_hideTodayBar = false;
    bool m_alignRight = true;
    QWidgetAction *m_action = nullptr;
    QMenu *m_menu = nullptr;
    CalandarButton *m_button = nullptr;
    VornCalanderCtrl *m_calander = nullptr;
};
