#pragma once

#include <QString>

// The shell's one road to the web-engine host program: start it, hand it the
// login token, stop it. The host is not part of this build yet, so each call
// is only recorded in the outside call log (the token never is).
class WebHostControl
{
public:
    static void startUpWebexe(const QString &serverName, const QString &exeName);
    static void switchToken(const QString &token);
    static void exitWebexe();

    static bool isRunning();
};
