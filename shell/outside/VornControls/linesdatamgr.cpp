/*
 * Saving leaves a line in the outside call log.
 */
#include "linesdatamgr.h"

#include "outsidecalllog.h"

void LinesDataMgr::save()
{
    OutsideCallLog::append(QStringLiteral("LinesDataMgr::save"));
}
