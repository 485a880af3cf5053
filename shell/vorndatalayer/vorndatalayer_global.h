/*
 * Exports marked symbols where VORNDATALAYER_LIBRARY is defined, imports them everywhere else.
 */
#pragma once

#include <QtCore/qglobal.h>

#if defined(VORNDATALAYER_LIBRARY)
#define VORNDATALAYER_EXPORT Q_DECL_EXPORT
#else
#define VORNDATALAYER_EXPORT Q_DECL_IMPORT
#endif
