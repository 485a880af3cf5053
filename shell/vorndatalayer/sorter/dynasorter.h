#pragma once

#include "vorndatalayer_global.h"

#include "datacontroller/snapshotrecords.h"
#include "sorter/basesorter.h"

#include <QVector>

// Sorts vectors of quote snapshots in place by sortField, largest first when
// isDesc. Not stable: equal values end in no particular order. A field id the
// record type does not carry leaves the vector as it is. Sorting detaches the
// vector from its copies; call it on the thread that owns the vector.
//
// Not-set values: for Str_Stock, Stock and Index a not-set number counts as 0.
// Block and SLStock compare as stored: a not-set double or volume sorts as the
// largest, a not-set count (-1) as the smallest. A double that is not finite
// (a rate over a zero divisor) counts as not set.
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

    template <typename T, typename KeyOf, typename Less>
    void sortRecords(QVector<T> &records, KeyOf keyOf, Less less) const;

    bool ordered(uint64_t a, uint64_t b) const { return isDesc ? b < a : a < b; }
};
