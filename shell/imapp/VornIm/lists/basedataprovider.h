#pragma once

#include "vornim_global.h"

#include <QObject>

namespace Imx {

// Common base of the providers that fetch what a chat list shows. Its parent
// is the view; it pushes results into the model, never the other way round.
class VORNIM_EXPORT BaseDataprovider : public QObject
{
    Q_OBJECT

public:
    explicit BaseDataprovider(QObject *parent = nullptr);
};

} // namespace Imx
