/*
 * Marks symbols as exported while the library itself builds, imported elsewhere.
 */
#pragma once

#include <QtCore/qglobal.h>

#if defined(VORNFILES_LIBRARY)
#define VORNFILES_EXPORT Q_DECL_EXPORT
#else
#define VORNFILES_EXPORT Q_DECL_IMPORT
#endif
