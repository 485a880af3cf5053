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
    bool pageFull = false;
};
