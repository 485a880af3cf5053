/*
 * Exports marked classes when VORNCONTROLS_LIBRARY is defined, and imports them otherwise.
 */
#pragma once

#include <QtCore/qglobal.h>

#if defined(VORNCONTROLS_LIBRARY)
#define VORNCONTROLS_EXPORT Q_DECL_EXPORT
#else
#define VORNCONTROLS_EXPORT Q_DECL_IMPORT
#endif
