#pragma once

#include "vorndatalayer_global.h"

#include "datacontroller/snapshotrecords.h"
#include "sorter/basesorter.h"

#include <QVector>

// Sorts vectors of quote snapshots in place by sortField, largest first when
// isDesc. Not stable: equal values end in no particular order. A field id the
// record type does not carry leaves the order unspecified.
//
// Not-set values: for Str_Stock, Stock and Index a not-set number counts as 0;
// for Block and SLStock it sorts as the largest value of its type. A value
// that is not finite (a rate over a zero divisor) counts as not set.
class VORNDATALAYER_EXPORT DynaSorter : public BaseSorter
{
public:
    DynaSorter();

    void sort(QVector<VornData::Block> &records);
    void sort(QVector<VornData::Index> &records);
    void sort(QVector<VornData::SLStock> &records);
    void sort(QVector<VornData::Stock> &records);
    void sort(QVector<VornData::Str_Stock> &records);

private:
    bool compareBlock(const VornData::Block &a, const VornData::Block &b) const;
    bool compareIndex(const VornData::Index &a, const VornData::Index &b) const;
    bool compareSlStock(const VornData::SLStock &a, const VornData::SLStock &b) const;
    bool compareStock(const VornData::Stock &a, const VornData::Stock &b) const;
    bool compareAllStock(const VornData::Str_Stock &a, const VornData::Str_Stock &b) const;

    template <typename T, typename KeyOf>
    void sortRecords(QVector<T> &records, KeyOf keyOf) const;

    bool ordered(uint64_t a, uint64_t b) const { return isDesc ? b < a : a < b; }
};
