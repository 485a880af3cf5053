/*
 * Exports marked symbols when building the library, and imports them elsewhere.
 */
#pragma once

#include <QtCore/qglobal.h>

#if defined(VORNCORE_LIBRARY)
#define VORNCORE_EXPORT Q_DECL_EXPORT
#else
#define VORNCORE_EXPORT Q_DECL_IMPORT
#endif
