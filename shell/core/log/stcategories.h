#pragma once

#include <QString>

// One appender entry of "cfg/log.cfg".
struct tagSTCategories
{
    QString name;
    QString priority;
    QString appender;
    QString fileName;
    QString layout; // kept, never used: the layout is always a pattern layout
    QString conversionPattern;
};
