/*
 * Maps filter numbers to display names and to the reference table that supplies their lists,
 * through one constant table searched from the top. Both public look-ups share that search and
 * turn an unknown number into an empty name or SourceTable::None.
 */
#include "filtercodes.h"

namespace FilterCode {

namespace {

struct Row
{
    int filter;
    const char *name;
    SourceTable source;
};

// None also marks known filters whose lists no table load is started for, so a caller cannot use
// it to detect an unknown filter; the empty name does that.
const Row kRows[] = {
    {kAllAShares, "沪深A股", SourceTable::Stocks},
    {kShenzhenAShares, "深证A股", SourceTable::Stocks},
    {kShanghaiAShares, "上证A股", SourceTable::Stocks},
    {kGrowthBoard, "创业板", SourceTable::None},
    {kSmallMediumBoard, "中小板", SourceTable::None},
    {kRiskWarning, "沪深警示", SourceTable::None},
    {kStarBoard, "科创板", SourceTable::None},
    {kIndustryPlates, "行业板块", SourceTable::Plates},
    {kConceptPlates, "概念板块", SourceTable::Plates},
    {kRegionPlates, "地域板块", SourceTable::Plates},
    {kAllPlates, "全部板块", SourceTable::Plates},
    {kShanghaiIndexes, "上证系列指数", SourceTable::Indexes},
    {kShenzhenIndexes, "深圳系列指数", SourceTable::Indexes},
    {kAllIndexes, "全部指数", SourceTable::Indexes},
    {kImportantIndexes, "重要指数", SourceTable::None},
    {kWatchList, "自选股", SourceTable::None},
};

const Row *find(int filter)
{
    for (const Row &row : kRows) {
        if (row.filter == filter)
            return &row;
    }
    return nullptr;
}

} // namespace

QString name(int filter)
{
    const Row *row = find(filter);
    return row ? QString::fromUtf8(row->name) : QString();
}

SourceTable sourceTable(int filter)
{
    const Row *row = find(filter);
    return row ? row->source : SourceTable::None;
}

} // namespace FilterCode
