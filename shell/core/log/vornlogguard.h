#pragma once

#include "vorncore_global.h"

#include <QElapsedTimer>
#include <QString>

// Times a scope in wall-clock milliseconds and reports entry and exit on the
// Qt debug output (and so in the crash log).
class VORNCORE_EXPORT VornLogGuard
{
public:
    explicit VornLogGuard(const QString &scope);
    ~VornLogGuard();

    // Writes the leave line now instead of at scope exit; later calls do nothing.
    void leave();

    VornLogGuard(const VornLogGuard &) = delete;
    VornLogGuard &operator=(const VornLogGuard &) = delete;

private:
    QString m_scope;
    QElapsedTimer m_timer;
    bool m_left = false;
};

#define VORN_LOG_GUARD_ENTER(scope) VornLogGuard vornLogGuard_(scope)
#define VORN_LOG_GUARD_LEAVE vornLogGuard_.leave()
