#pragma once

#include "vornim_global.h"
#include "vornobject.h"

#include <QListView>

namespace Imx {

// A list view that is also a member of the message bus under its path. The
// bus is left before the view goes away (VornObject's destructor runs after
// QListView's, so the view detaches explicitly first).
class VORNIM_EXPORT ImBaseListView : public QListView, public VornObject
{
    Q_OBJECT

public:
    explicit ImBaseListView(QWidget *parent = nullptr, const QString &path = QString());
    ~ImBaseListView() override;
};

} // namespace Imx
