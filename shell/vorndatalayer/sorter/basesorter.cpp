/*
 * Stores the column and direction that a later sort reads.
 */
#include "sorter/basesorter.h"

BaseSorter::BaseSorter() = default;

void BaseSorter::setSortIndicator(uint32_t field, bool desc)
{
    sortField = field;
    isDesc = desc;
}
