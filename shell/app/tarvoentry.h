#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>

// The whole program behind main(): the single-instance guard, the message
// handler and the application object.
int tarvoMain(int argc, char **argv);

// Feeds every Qt message of the process to the crash log.
void qtMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &text);

// Test seam: answers the guard's message boxes instead of showing them.
using TarvoNoticeHook = std::function<void(const QString &title, const QString &text)>;
void setTarvoNoticeHook(TarvoNoticeHook hook);
