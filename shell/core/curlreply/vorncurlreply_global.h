/*
 * Exports marked symbols while building the library, imports them elsewhere.
 */
#pragma once

#include <QtCore/qglobal.h>

#if defined(VORNCURLREPLY_LIBRARY)
#define VORNCURLREPLY_EXPORT Q_DECL_EXPORT
#else
#define VORNCURLREPLY_EXPORT Q_DECL_IMPORT
#endif
