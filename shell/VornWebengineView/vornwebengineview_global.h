/*
 * Exports marked symbols while the library is built, imports them elsewhere.
 */
#pragma once

#include <QtCore/qglobal.h>

#if defined(VORNWEBENGINEVIEW_LIBRARY)
#define VORNWEBENGINEVIEW_EXPORT Q_DECL_EXPORT
#else
#define VORNWEBENGINEVIEW_EXPORT Q_DECL_IMPORT
#endif
