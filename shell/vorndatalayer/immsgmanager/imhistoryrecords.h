#pragma once

#include "immsgmanager/messagedef.h"

#include <QVector>
#include <QtGlobal>

struct SessionItem
{
    bool topflag = false;
    quint64 fromuid = 0;
    quint64 uid = 0;
    unsigned int timestamp = 0;
};

struct AlreadyMsgData
{
    quint64 uid = 0;
    quint64 zgmsgid = 0;
    quint64 commsgid = 0;
};

struct RspCacheMessage
{
    QVector<MessageDef::Message> messages;
    // More may follow: the next page starts below nextStartId.
    bool pageFull = false;
    // The last message's id; for a search page that looked through a bounded
    // window and found less than a page, the oldest id it looked at.
    qint64 nextStartId = 0;
};
