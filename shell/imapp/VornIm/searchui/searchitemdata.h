#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

// One contact the search box can find. Hosts fill name, nickname, url and uid;
// headPath stays empty until the drop-down has fetched the head image.
struct SearchItemData
{
    QString name;
    QString nickname;
    QString url;
    quint64 uid = 0;
    QString headPath;
};

Q_DECLARE_METATYPE(SearchItemData)
Q_DECLARE_METATYPE(QList<SearchItemData>)
