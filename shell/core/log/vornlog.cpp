#include "vornlog.h"

#include <QDebug>

// Placeholder until the log4cpp layer lands: the interface is fixed so that
// callers can already log.
VornLog::VornLog() = default;
VornLog::~VornLog() = default;

void VornLog::LogInfo(const QString &, const QString &, const char *, ...)
{
}

void VornLog::initialization()
{
}

void VornLog::createLogDir()
{
}

AutoElapsedTimer::AutoElapsedTimer(const QString &name)
    : m_name(name)
{
    m_timer.start();
}

AutoElapsedTimer::~AutoElapsedTimer()
{
    qDebug() << m_name << m_timer.elapsed();
}
