#pragma once

#include "vornim_global.h"
#include "vornobject.h"

#include <QTableView>

namespace Imx {

// A table view that is also a member of the message bus under its path. The
// bus is left before the view goes away (VornObject's destructor runs after
// QTableView's, so the view detaches explicitly first).
class VORNIM_EXPORT ImBaseTabView : public QTableView, public VornObject
{
    Q_OBJECT

public:
    explicit ImBaseTabView(QWidget *parent = nullptr, const QString &path = QString());
    ~ImBaseTabView() override;
};

} // namespace Imx
