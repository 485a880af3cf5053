/*
 * Passes start, token and stop calls on to the VornWebEngineCore singleton, logging each one
 * first. Two file-wide flags steer this: one remembers a start, the other whether the core may be
 * called. Token and stop calls reach the core only between a start and the next stop.
 */
#include "webhostcontrol.h"

#include "outsidecalllog.h"
#include "server/vornwebenginecore.h"

#include <QDebug>

namespace {
bool g_running = false;
bool g_programEnabled = true;
}

void WebHostControl::startUpWebexe(const QString &serverName, const QString &exeName)
{
    OutsideCallLog::append(QStringLiteral("VornWebEngineCore::startUpWebexe(%1,%2)").arg(serverName, exeName));
    qDebug() << "web host: start" << exeName << "link" << serverName;
    if (g_programEnabled)
        VornWebEngineCore::getInstance()->startUpWebexe(serverName, exeName);
    // Set even while the program is disabled, so isRunning gives the same answers in tests as in a
    // real run.
    g_running = true;
}

void WebHostControl::switchToken(const QString &token)
{
    OutsideCallLog::append(QStringLiteral("VornWebEngineCore::switchToken"));
    if (g_running && g_programEnabled)
        VornWebEngineCore::getInstance()->switchToken(token);
}

void WebHostControl::exitWebexe(StopReason reason)
{
    OutsideCallLog::append(QStringLiteral("VornWebEngineCore::exitWebexe"));
    qDebug() << (reason == StopReason::ProgramEnds ? "web host: stop" : "web host: stop, the display gone");
    if (g_running && g_programEnabled)
        VornWebEngineCore::getInstance()->exitWebexe(reason);
    g_running = false;
}

bool WebHostControl::isRunning()
{
    return g_running;
}

void WebHostControl::setProgramEnabled(bool enabled)
{
    g_programEnabled = enabled;
}
