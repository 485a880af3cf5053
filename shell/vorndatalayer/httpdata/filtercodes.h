#pragma once

#include "vorndatalayer_global.h"

#include <QString>

// Keys of the reference lists and of their counts. A code's market and board
// come only from membership in the server's lists.
namespace FilterCode {

constexpr int kAllAShares = 0;
constexpr int kShenzhenAShares = 1;
constexpr int kShanghaiAShares = 2;
constexpr int kGrowthBoard = 3;
constexpr int kSmallMediumBoard = 4;
constexpr int kRiskWarning = 5;
constexpr int kStarBoard = 6;
constexpr int kIndustryPlates = 100;
constexpr int kConceptPlates = 101;
constexpr int kRegionPlates = 102;
constexpr int kAllPlates = 103;
constexpr int kShanghaiIndexes = 200;
constexpr int kShenzhenIndexes = 201;
constexpr int kAllIndexes = 202;
constexpr int kImportantIndexes = 501;
constexpr int kWatchList = 1001;

// The reference table whose load brings in the lists of a filter.
enum class SourceTable { None, Stocks, Plates, Indexes };

// Display name of a filter; empty for a code that is not one.
VORNDATALAYER_EXPORT QString name(int filter);
VORNDATALAYER_EXPORT SourceTable sourceTable(int filter);

} // namespace FilterCode
