/*
 * Exports marked classes when VORNINFOCENTER_LIBRARY is defined, and imports them otherwise.
 */
#pragma once

#include <QtCore/qglobal.h>

#if defined(VORNINFOCENTER_LIBRARY)
#define VORNINFOCENTER_EXPORT Q_DECL_EXPORT
#else
#define VORNINFOCENTER_EXPORT Q_DECL_IMPORT
#endif
