#pragma once

#include "vornbasecontrol_global.h"

#include <QDate>
#include <QDateTime>
#include <QVector>
#include <QWidget>

class CalandarBaseDisplay;
class CalandarDisplay;
class QFrame;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The frame shared by every calendar: year/month steps with the current date
// above a month grid that a subclass supplies, and a go-to-today bar below.
class VORNBASECONTROL_EXPORT VornCalanderCtrl : public QWidget
{
    Q_OBJECT

public:
    explicit VornCalanderCtrl(bool hideTodayBar = false, QWidget *parent = nullptr);
    ~VornCalanderCtrl() override;

    void addValidTimes(const QVector<quint64> &times);
    QVector<quint64> validTimes() const { return m_validTimes; }
    void setAutoTimesFill(bool allValid);

    QDate currentDate() const { return m_currentDate; }
    QDate earliestDate() const { return m_earliestDate; }
    QDate latestDate() const { return m_latestDate; }

public slots:
    virtual void initCurrentDate();

protected slots:
    virtual void onDateChanged(const QDate &date);
    virtual void onSwitchTodary(const QDateTime &dateTime);

protected:
    virtual CalandarBaseDisplay *getDisplayPanel();

    void formatCurrTime(const QString &text);
    // Shows and selects the exchange day of time on the grid; false when
    // time is no day.
    bool showDayOn(CalandarDisplay *display, quint64 time);
    QVBoxLayout *gridPlace() const { return m_gridPlace; }
    QVBoxLayout *bottomPlace() const { return m_bottomPlace; }
    QFrame *bottomBar() const { return m_bottomBar; }
    QLabel *displayLabel() const { return m_labDisplay; }

    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

    QDate m_currentDate;

private slots:
    void slotDateChanged();
    void slotToday();

private:
    void createWg();
    QDate refreshTodayButton();

    QPushButton *m_btnYSub = nullptr;
    QPushButton *m_btnMSub = nullptr;
    QPushButton *m_btnMAdd = nullptr;
    QPushButton *m_btnYAdd = nullptr;
    QPushButton *m_btnToday = nullptr;
    QLabel *m_labDisplay = nullptr;
    QFrame *m_bottomBar = nullptr;
    QVBoxLayout *m_gridPlace = nullptr;
    QVBoxLayout *m_bottomPlace = nullptr;
    QVector<quint64> m_validTimes;
    QDate m_earliestDate;
    QDate m_latestDate;
};
