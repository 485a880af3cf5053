/*
 * Keeps a list view on the message bus from construction until its destructor.
 */
#include "lists/imbaselistview.h"

namespace Imx {

ImBaseListView::ImBaseListView(QWidget *parent, const QString &path)
    : QListView(parent)
    , VornObject(path)
{
    attachMessageBus(true);
}

ImBaseListView::~ImBaseListView()
{
    detachMessageBus();
}

} // namespace Imx
