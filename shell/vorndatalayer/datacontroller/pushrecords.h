#pragma once

#include "datacontroller/recordsentinels.h"

#include <QChar>
#include <QString>

#include <cstdint>
#include <string>

// Records of the server's pushes.
namespace VornData {

// Each text starts as a distinct control character, so a field the push did
// not set can be told from one it set to empty.
struct PushMessage
{
    QString title = QString(QChar(0x0001));
    QString alert = QString(QChar(0x0002));
    QString targetType = QString(QChar(0x0003));
    QString targetId = QString(QChar(0x0004));
    QString url = QString(QChar(0x0005));
};

struct CmsInfoMessage
{
    int32_t infoType = 0;
    QString infoMsg;
};

struct TradeDayMsg
{
    int32_t tradeDay = 0;
    int32_t tradeType = 0;
};

struct UserLoginKickInfo
{
    uint64_t uid = kUnsetUInt64;
    int32_t deviceType = 0;
    std::string kickDesc;
};

} // namespace VornData
