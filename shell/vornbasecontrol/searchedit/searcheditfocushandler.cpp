/*
 * Only passes the parent on; subclasses supply the focus callbacks.
 */
#include "searcheditfocushandler.h"

SearchEditFocusHandler::SearchEditFocusHandler(QObject *parent)
    : QObject(parent)
{
}
