/*
 * Marks classes as exported while VORNCOMPONENT_LIBRARY is defined and as imported otherwise.
 */
#pragma once

#include <QtCore/qglobal.h>

#if defined(VORNCOMPONENT_LIBRARY)
#define VORNCOMPONENT_EXPORT Q_DECL_EXPORT
#else
#define VORNCOMPONENT_EXPORT Q_DECL_IMPORT
#endif
