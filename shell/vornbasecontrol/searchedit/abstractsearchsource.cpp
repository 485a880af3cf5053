/*
 * Default hooks for sources: row events are ignored and rows are selectable.
 */
#include "abstractsearchsource.h"

AbstractSearchSource::AbstractSearchSource(QObject *parent)
    : QObject(parent)
{
}

void AbstractSearchSource::rowEvent(int, RowEvent, const QVariant &)
{
}

bool AbstractSearchSource::rowSelectable(int)
{
    return true;
}
