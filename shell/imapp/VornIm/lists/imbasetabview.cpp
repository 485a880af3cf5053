/*
 * Keeps a table view on the message bus from construction until its destructor.
 */
#include "lists/imbasetabview.h"

namespace Imx {

ImBaseTabView::ImBaseTabView(QWidget *parent, const QString &path)
    : QTableView(parent)
    , VornObject(path)
{
    attachMessageBus(true);
}

ImBaseTabView::~ImBaseTabView()
{
    detachMessageBus();
}

} // namespace Imx
