#pragma once

#include "vornim_global.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVector>
#include <QtGlobal>

// One text search result of the chat history.
struct RecordTextData
{
    QString name;
    QString headImg;
    QString content;
    uint msgtime = 0;
    qint64 svrmsgid = 0;
};

// One picture of the chat history; the remote path is carried, not shown.
struct RecordImgData
{
    uint msgtime = 0;
    QString localPath;
    QString remotePath;
    qint64 svrmsgid = 0;
};

Q_DECLARE_METATYPE(RecordTextData)
Q_DECLARE_METATYPE(RecordImgData)

// Registers both records and their lists under their own names; idempotent.
VORNIM_EXPORT void registerHistoryRecordMetaTypes();
