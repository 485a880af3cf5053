/*
 * Plain value types for one chat message: Message carries ids, time and status, and its content
 * holds the text and the parts for voice, image, video, file and diagnosis side by side, so parts
 * a message does not use keep their defaults.
 */
#pragma once

// One chat message as the chat pages show it and the history keeps it.

#include <QString>
#include <QtGlobal>

#include <limits>

namespace MessageDef {

struct VoiceContent
{
    QString displayName;
    QString localUrl;
    QString remoteUrl;
    int duration = -1;
};

struct ImageContent
{
    QString displayName;
    QString localUrl;
    QString remoteUrl;
    QString thumbnailRemotePath;
    int width = -1;
    int height = -1;
};

struct VideoContent
{
    QString displayName;
    QString localUrl;
    QString remoteUrl;
    qint64 fileLength = -1;
    int duration = -1;
    int width = -1;
    int heigh = -1;
};

struct FileContent
{
    // The three strings start as single characters, U+0001 to U+0003, so isEmpty() is false on a
    // fresh FileContent and they differ from one another.
    QString displayName = QString(QChar(0x0001));
    QString localUrl = QString(QChar(0x0002));
    QString remoteUrl = QString(QChar(0x0003));
    qint64 fileLength = -1;
};

struct DiagnosisContent
{
    QString stockName;
    QString stockCode;
    float costPrice = 0.0f;
    QString positon;
};

struct MessageContent
{
    QString text;
    VoiceContent voice;
    ImageContent image;
    VideoContent video;
    FileContent file;
    DiagnosisContent diagnosis;
};

struct Message
{
    int svrTypeFlag = 0;
    int incoming = 0;
    qint64 fromId = 0;
    qint64 toId = 0;
    int dataType = 0;
    QString headImg;
    // The largest value stands until an id is set, so in ascending order such a message comes
    // last; msgtime starts likewise.
    qint64 svrmsgid = std::numeric_limits<qint64>::max();
    unsigned int msgtime = std::numeric_limits<unsigned int>::max();
    int status = 0;
    MessageContent content;
};

} // namespace MessageDef
