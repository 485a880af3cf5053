#include "webhostcontrol.h"

#include "outsidecalllog.h"

#include <QDebug>

namespace {
bool g_running = false;
}

void WebHostControl::startUpWebexe(const QString &serverName, const QString &exeName)
{
    OutsideCallLog::append(QStringLiteral("VornWebEngineCore::startUpWebexe(%1,%2)").arg(serverName, exeName));
    qDebug() << "web host: start" << exeName << "link" << serverName;
    g_running = true;
}

void WebHostControl::switchToken(const QString &)
{
    OutsideCallLog::append(QStringLiteral("VornWebEngineCore::switchToken"));
}

void WebHostControl::exitWebexe()
{
    OutsideCallLog::append(QStringLiteral("VornWebEngineCore::exitWebexe"));
    qDebug() << "web host: stop";
    g_running = false;
}

bool WebHostControl::isRunning()
{
    return g_running;
}
