#pragma once

// The bytes in MsgData.msg: one IMClient body per message type, built from
// and read back into the content part of a display message.

#include "vornim_global.h"
#include "immsgmanager/messagedef.h"

#include <string>

namespace Imx {

// The longest voice message shown, in seconds: the recorder stops at 60, and
// the bubble grows by a pixel per second.
constexpr int kMaxVoiceSeconds = 60;

// A voice duration as received (unsigned 32-bit on the wire; all ones when
// the sender did not know it) as the voice part holds it: -1 for not known,
// else at most kMaxVoiceSeconds.
VORNIM_EXPORT int voiceSecondsFromWire(quint32 duration);

// Serializes the body of `type` (1, 11 to 15) from `content` into `body`.
// Values the sender does not know (-1) travel as all ones, never dropped.
// Returns false, leaving `body` empty, for a type that has no body.
VORNIM_EXPORT bool encodeMsgBody(const MessageDef::MessageContent &content, int type, std::string *body);

} // namespace Imx

// Reads `body` as the IMClient message of `type` into the part of `content`
// that belongs to it. Only a successful parse writes fields. Returns the parse
// result for 1 and 11 to 15; false for every other type, nothing parsed.
VORNIM_EXPORT bool decodeMsgBody(MessageDef::MessageContent &content, const std::string &body, int type);
