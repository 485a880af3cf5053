#pragma once

#include "vorndatalayer_global.h"

#include "datacontroller/klinebar.h"

#include <QVector>

#include <string>

// A series of K-line bars together with one column per field, so a reader can
// scan one field of many bars as one contiguous array. Every vector member has
// the same length and element i of each belongs to bar i; the editing
// operations keep it so. All members are implicitly shared: copies are cheap.
class VORNDATALAYER_EXPORT DataKLine
{
public:
    DataKLine();
    DataKLine(const QVector<VornData::tagKlineInfo> &bars, const bool &flag);
    DataKLine(const DataKLine &other);
    DataKLine &operator=(const DataKLine &other);
    ~DataKLine();

    // Appends the other series' bars and column entries as they are.
    void append(const DataKLine &other);
    void clear();
    // Sets every member of out to the slice [pos, pos + len) of the same
    // member here; a negative len means "to the end".
    void mid(int pos, int len, DataKLine &out) const;
    // Erases count bars from pos; a range reaching outside the series is cut
    // to the part inside it.
    void remove(int pos, int count);
    // Grows with default bars, 0.0 column entries and empty texts, or drops
    // the tail; derives nothing.
    void resize(int count);
    // Copies element src of every member of other over element dst here;
    // does nothing unless both indexes are inside their series.
    void set(int dst, int src, const DataKLine &other);
    // Replaces the bars by one bar per minute built from call-auction
    // snapshots (the last snapshot of a minute gives the close, the volumes
    // add up) and derives the columns. An empty input changes nothing.
    void initFromBidKline(const QVector<VornData::tagKlineInfo> &snapshots);

    QVector<VornData::tagKlineInfo> bars;
    QVector<std::string> tradingDays;
    QVector<double> updateTimes;
    QVector<double> upsertTimes;
    QVector<double> highPrices;
    QVector<double> openPrices;
    QVector<double> lowPrices;
    QVector<double> closePrices;
    QVector<double> volumes;
    QVector<double> turnovers;
    QVector<double> preClosePrices;
    QVector<double> avgPrices;
    QVector<double> volumeBacks;
    QVector<double> turnoverBacks;
    bool flag = false;

private:
    void resolveData();
};
