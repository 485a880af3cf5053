#pragma once

#include <QString>

namespace VornData {

// One stock, plate or index of a reference list.
struct StockTable
{
    QString code;
    QString name;
};

} // namespace VornData
