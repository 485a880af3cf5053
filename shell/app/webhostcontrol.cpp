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
    g_running = true;
}

void WebHostControl::switchToken(const QString &token)
{
    OutsideCallLog::append(QStringLiteral("VornWebEngineCore::switchToken"));
    if (g_running && g_programEnabled)
        VornWebEngineCore::getInstance()->switchToken(token);
}

void WebHostControl::exitWebexe()
{
    stop(true);
}

void WebHostControl::exitWebexeWithoutDisplay()
{
    stop(false);
}

void WebHostControl::stop(bool displayThere)
{
    OutsideCallLog::append(QStringLiteral("VornWebEngineCore::exitWebexe"));
    qDebug() << (displayThere ? "web host: stop" : "web host: stop, the display gone");
    if (g_running && g_programEnabled) {
        if (displayThere)
            VornWebEngineCore::getInstance()->exitWebexe();
        else
            VornWebEngineCore::getInstance()->exitWebexeWithoutDisplay();
    }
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
