#pragma once

#include "CalandarCtrl/customcalandarbtnmarster.h"

class QLabel;

// A day picker for statistics by day, by week or by month: the chosen tab
// decides whether a pick stands for the day, its week or its month.
class VORNBASECONTROL_EXPORT CustomCalandarPeriodMarster : public CustomCalandarBtnMarster
{
    Q_OBJECT

public:
    explicit CustomCalandarPeriodMarster(bool alignRight = true, bool hideTodayBar = false, QWidget *parent = nullptr);

    void createWg() override;
    int getCalanderCtrlType() const;
    QWidget *page() const { return m_page; }

public slots:
    void slotCurrentButtonChanged(int id);

private:
    QWidget *createCalandar();

    QWidget *m_page = nullptr;
    QLabel *m_desc = nullptr;
};
