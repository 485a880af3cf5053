/*
 * A tool window that notes in the outside call log when it is activated, with its current stock
 * code, and when it is deactivated.
 */
#include "alltimedealdialog.h"

#include "outsidecalllog.h"

AllTimeDealDialog::AllTimeDealDialog(QWidget *parent)
    : BaseWidget(parent)
{
    setWindowFlags(Qt::Tool);
    setObjectName(QStringLiteral("AllTimeDealDialog"));
    resize(420, 560);
}

void AllTimeDealDialog::afterActive()
{
    OutsideCallLog::append(QStringLiteral("AllTimeDealDialog::afterActive(%1)").arg(getStockCode()));
}

void AllTimeDealDialog::afterDeactive()
{
    OutsideCallLog::append(QStringLiteral("AllTimeDealDialog::afterDeactive"));
}
