/*
 * Exports symbols in this library's own build and imports them in its users.
 */
#pragma once

#include <QtCore/qglobal.h>

#if defined(VORNUSERDIR_LIBRARY)
#define VORNUSERDIR_EXPORT Q_DECL_EXPORT
#else
#define VORNUSERDIR_EXPORT Q_DECL_IMPORT
#endif
