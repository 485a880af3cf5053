#pragma once

#include <QString>
#include <QtGlobal>

#include <map>

// What a page receives when it is shown, taken from the page-switch message.
struct DetailPageParam
{
    QString stockId;
    int periodType = -1;
    int childWndId = -1;
    int thirdChildWndId = -1;
    QString winnersListId;
    qint64 timeNumber = -1;
    int fromChildWndId = -1;
    int reserved = -1;
    std::map<QString, QString> params;
};
