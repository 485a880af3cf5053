/*
 * Logs a scope's entry and, once, its exit with the elapsed time, whether leave() or the
 * destructor comes first.
 */
#include "vornlogguard.h"

#include <QDebug>

VornLogGuard::VornLogGuard(const QString &scope)
    : m_scope(scope)
{
    qDebug() << "VORN_LOG_GUARD_ENTER" << m_scope;
    // Started after the enter line, so writing that line is not timed.
    m_timer.start();
}

VornLogGuard::~VornLogGuard()
{
    leave();
}

void VornLogGuard::leave()
{
    if (m_left)
        return;
    m_left = true;
    qDebug() << "VORN_LOG_GUARD_LEAVE" << m_scope
             << QStringLiteral("%1ms elapsed").arg(m_timer.elapsed());
}
