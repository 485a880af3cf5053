#pragma once

#include "vorncore_global.h"

#include <QString>

// Writes a small dump file when the process receives SIGSEGV, SIGABRT,
// SIGFPE, SIGILL or SIGBUS, hands it to a callback, then lets the signal's
// default action end the process.
//
// The dump file is named "<identifier>.dmp" (the identifier has the dashed
// form of a UUID) and holds a text header with the signal and process id,
// then the raw stack trace of the crashing thread.
//
// The callback runs inside the signal handler on the crashing thread:
// it may only use async-signal-safe calls. Its arguments are the dump folder
// and the identifier (native encoding), the context given here, two null
// pointers kept for the exception and assertion information, and whether the
// dump was written.
//
// One handler is installed at a time; construct and destroy on the GUI thread.
class VORNCORE_EXPORT CrashHandler
{
public:
    using MinidumpCallback = bool (*)(const char *dumpPath, const char *minidumpId, void *context,
                                      void *exinfo, void *assertion, bool succeeded);

    CrashHandler(const QString &dumpPath, MinidumpCallback callback, void *context);
    ~CrashHandler();

    bool isInstalled() const { return m_installed; }

    CrashHandler(const CrashHandler &) = delete;
    CrashHandler &operator=(const CrashHandler &) = delete;

private:
    bool m_installed = false;
    bool m_ownsAltStack = false;
    void *m_altStack = nullptr;
};
