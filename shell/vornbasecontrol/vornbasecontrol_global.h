/*
 * Exports marked classes when building the library, imports them otherwise.
 */
#pragma once

#include <QtCore/qglobal.h>

#if defined(VORNBASECONTROL_LIBRARY)
#define VORNBASECONTROL_EXPORT Q_DECL_EXPORT
#else
#define VORNBASECONTROL_EXPORT Q_DECL_IMPORT
#endif
