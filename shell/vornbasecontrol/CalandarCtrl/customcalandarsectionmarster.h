#pragma once

#include "CalandarCtrl/customcalandarbasemarster.h"

class VornCalanderSectionCtrl;

// A picker for a range of days; the button shows the range, live while the
// user picks, and only a confirmed range reaches the owner.
class VORNBASECONTROL_EXPORT CustomCalandarSectionMarster : public CustomCalandarBaseMarster
{
    Q_OBJECT

public:
    explicit CustomCalandarSectionMarster(bool alignRight = true, bool hideTodayBar = false, QWidget *parent = nullptr);
    ~CustomCalandarSectionMarster() override;

    void setCurrentDate(quint64 start, quint64 end);
    void getCurrentDate(quint64 &start, quint64 &end) const;
    VornCalanderSectionCtrl *sectionCtrl() const { return m_section; }

signals:
    void sigalDateClick(quint64 start, quint64 end);

protected:
    VornCalanderCtrl *createCalanderCtrl(bool hideTodayBar, QWidget *parent) override;
    void onCreate() override;
    void onValidTimesChanged(const QVector<quint64> &times, int index) override;
    void onClickCalandarBtn() override;

private slots:
    void slotDateClick(quint64 start, quint64 end, bool cancelled);
    void slotDateSectionPressed(quint64 start, quint64 end, bool first);

private:
    static QString fromatTimes(quint64 start, quint64 end);
    void apply(quint64 start, quint64 end);

    VornCalanderSectionCtrl *m_section = nullptr;
};
