/*
 * Object name and pixel size given to a sub-tab's separator line.
 */
#pragma once

#include <QString>

struct SubTabLineInfo
{
    QString objectName;
    int width = 1;
    int height = 9;
};
