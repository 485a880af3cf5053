/*
 * Holds one shared pointer to the style record; styles() returns null until initSyles() stores
 * one.
 */
#include "viewstyles.h"

#include "outsidecalllog.h"

namespace {
VornStyles *g_styles = nullptr;
}

void ViewStyles::initSyles(VornStyles *styles)
{
    OutsideCallLog::append(QStringLiteral("ViewStyles::initSyles"));
    g_styles = styles;
}

VornStyles *ViewStyles::styles()
{
    return g_styles;
}
