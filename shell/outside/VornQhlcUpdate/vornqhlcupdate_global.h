/*
 * Switches the class between export, while this library is built, and import, for its users.
 */
#pragma once

#include <QtCore/qglobal.h>

#if defined(VORNQHLCUPDATE_LIBRARY)
#define VORNQHLCUPDATE_EXPORT Q_DECL_EXPORT
#else
#define VORNQHLCUPDATE_EXPORT Q_DECL_IMPORT
#endif
