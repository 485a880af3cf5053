#pragma once

#include "server/vornwebenginecore.h"

#include <QString>

// The shell's one road to the web-engine host program: start it, hand it the
// login token, stop it. Each call is also recorded in the outside call log
// (the token never is), so the start and exit order can be checked.
class WebHostControl
{
public:
    static void startUpWebexe(const QString &serverName, const QString &exeName);
    static void switchToken(const QString &token);
    // Once the X display has gone (StopReason::DisplayGone) the web views'
    // windows are left as they are, as nothing of the window system may be
    // touched any more.
    using StopReason = VornWebEngineCore::StopReason;
    static void exitWebexe(StopReason reason);

    static bool isRunning();

    // Tests that drive the start-up in-process without a display keep the
    // real web program from starting; the calls are still recorded.
    static void setProgramEnabled(bool enabled);
};
