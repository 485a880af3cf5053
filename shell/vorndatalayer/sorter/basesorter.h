#pragma once

#include "vorndatalayer_global.h"

#include <cstdint>

// The column (a quote field id) and direction a sorter orders by.
class VORNDATALAYER_EXPORT BaseSorter
{
public:
    BaseSorter();

    void setSortIndicator(uint32_t field, bool desc);

    uint32_t sortField = 0; // 0 sorts by nothing
    bool isDesc = true;
};
