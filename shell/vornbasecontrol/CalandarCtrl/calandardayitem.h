/*
 * Holds what the calendar grids paint from: the highlight modes, the day number and time of one
 * cell, and the weekday captions.
 */
#pragma once

#include <QString>
#include <QtGlobal>

enum CalanderCtrlType : int {
    CalanderCtrlDay = 1,
    CalanderCtrlWeek = 2,
    CalanderCtrlMonth = 3,
};

struct CalandarDayItem
{
    int day = 0;
    quint64 time = 0;
};

// Column 0 of every month grid is Sunday.
inline const QString kCalandarWeekdayNames[7] = {
    QStringLiteral("日"), QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三"),
    QStringLiteral("四"), QStringLiteral("五"), QStringLiteral("六"),
};
