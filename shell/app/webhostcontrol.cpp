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
    OutsideCallLog::append(QStringLiteral("VornWebEngineCore::exitWebexe"));
    qDebug() << "web host: stop";
    if (g_running && g_programEnabled)
        VornWebEngineCore::getInstance()->exitWebexe();
    g_running = false;
}

void WebHostControl::exitWebexeWithoutDisplay()
{
    OutsideCallLog::append(QStringLiteral("VornWebEngineCore::exitWebexe"));
    qDebug() << "web host: stop, the display gone";
    if (g_running && g_programEnabled)
        VornWebEngineCore::getInstance()->exitWebexeWithoutDisplay();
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
