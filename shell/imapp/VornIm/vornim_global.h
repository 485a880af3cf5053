/*
 * Marks symbols for export when VORNIM_LIBRARY is defined, otherwise for import.
 */
#pragma once

#include <QtCore/qglobal.h>

#if defined(VORNIM_LIBRARY)
#define VORNIM_EXPORT Q_DECL_EXPORT
#else
#define VORNIM_EXPORT Q_DECL_IMPORT
#endif
