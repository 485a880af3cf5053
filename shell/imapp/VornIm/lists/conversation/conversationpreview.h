#pragma once

#include "vornim_global.h"
#include "immsgmanager/imrecords.h"

#include <QString>

namespace Imx {

// The text a conversation row shows for its last message. On the adviser
// side a message of the own user starts with its read mark. A type without a
// text of its own keeps `previous`.
VORNIM_EXPORT QString lastMessagePreview(const MsgData &message, quint64 peerUid, bool sentBySelf,
                                         const QString &previous);

} // namespace Imx
