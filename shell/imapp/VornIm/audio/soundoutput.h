#pragma once

// Whether this machine has a sound server to play voices on. Qt's sound
// effect talks to PulseAudio (or a server speaking its protocol) and, when
// there is none, tries again every 30 s with a warning each time; the
// program asks once and stays quiet without one.

#include "vornim_global.h"

#include <QProcessEnvironment>
#include <QStringList>

namespace Imx {
namespace SoundOutput {

// The sockets a PulseAudio client would try, in its order: $PULSE_RUNTIME_PATH,
// $XDG_RUNTIME_DIR/pulse, then the system-wide folders in `systemFolders`.
VORNIM_EXPORT QStringList serverSockets(const QProcessEnvironment &env, const QStringList &systemFolders);

// True when $PULSE_SERVER names a server, or one of the sockets accepts a
// connection (each tried within `timeoutMs`).
VORNIM_EXPORT bool probe(const QProcessEnvironment &env, const QStringList &systemFolders, int timeoutMs);

// probe() of this process's environment and the usual system folders, run
// on the first call only. GUI thread only.
VORNIM_EXPORT bool available();

} // namespace SoundOutput
} // namespace Imx
