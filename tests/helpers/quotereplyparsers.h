#pragma once

// Every parse method of the quote-HTTP reply parser, by name, with the
// "data" a successful reply of it carries at the least. Tests and the fuzz
// target walk this one list, so a method added to the parser is added here
// once. Header-only; include with ${PROJECT_SOURCE_DIR}/tests/helpers on the
// path.

#include "vornquotehttpcenter/quotehttpjsonparser.h"

#include <QByteArray>

#include <functional>
#include <vector>

struct QuoteReplyParser
{
    const char *name;
    // The smallest "data" a success carries: an empty list or object, or the
    // one key the reply answers with. Empty for a reply whose data is not read.
    QByteArray minimalData;
    std::function<QuoteHttpRet(QuoteHttpJsonParser &, const QByteArray &)> parse;
};

namespace quotereplyparsers_details {

template<typename Result, typename Method>
std::function<QuoteHttpRet(QuoteHttpJsonParser &, const QByteArray &)> call(Method method)
{
    return [method](QuoteHttpJsonParser &parser, const QByteArray &body) {
        Result result{};
        return (parser.*method)(body, result);
    };
}

} // namespace quotereplyparsers_details

inline const std::vector<QuoteReplyParser> &quoteReplyParsers()
{
    using namespace quotereplyparsers_details;
    using P = QuoteHttpJsonParser;
    static const std::vector<QuoteReplyParser> parsers = {
        {"KlineTrainingInfo", "{}", call<KlineTrainingInfo>(&P::parseKlineTrainingInfo)},
        {"KlineTrainingShapeInfo", "[]", call<QVector<KlineTrainingShapeInfo>>(&P::parseKlineTrainingShapeInfo)},
        {"GameResult", R"({"success_rate":0.5})", call<float>(&P::parseGameResult)},
        {"RecordStatus", R"({"open":true})", call<bool>(&P::parseRecordStatus)},
        {"MyRecordInfo", "[]", call<QVector<MyRecordInfo>>(&P::parseMyRecordInfo)},
        {"OthersRecordInfo", "[]", call<QVector<OthersRecordInfo>>(&P::parseOthersRecordInfo)},
        {"Ranklist", "{}", call<RankListInfo>(&P::parseRanklist)},
        {"MoneyEffectOverviewChart", "{}", call<MoneyEffect::OverviewChartResult>(&P::parseMoneyEffectOverviewChart)},
        {"MoneyEffectHeatDegree", "{}", call<MoneyEffect::HeatDegreeResult>(&P::parseMoneyEffectHeatDegree)},
        {"MoneyEffectBlockTable", "[]", call<MoneyEffect::BlockTableResult>(&P::parseMoneyEffectBlockTable)},
        {"MoneyEffectStockTable", "[]", call<MoneyEffect::StockTableResult>(&P::parseMoneyEffectStockTable)},
        {"PkKlineTrainingInfo", "{}", call<PkKlineTrainingInfo>(&P::parsePkKlineTrainingInfo)},
        {"PkGameResult", "", call<float>(&P::parsePkGameResult)},
        {"MyPkRecordInfo", "{}", call<MyPkRecordInfoDatas>(&P::parseMyPkRecordInfo)},
        {"OrgMonitorTradingDay", "[]", call<OrgMonitor::TradingDayResult>(&P::parseOrgMonitorTradingDay)},
        {"OrgMonitorTractorList", "{}", call<OrgMonitor::TractorListResult>(&P::parseOrgMonitorTractorList)},
        {"OrgMonitorBigOrder", "{}", call<OrgMonitor::BigOrderResult>(&P::parseOrgMonitorBigOrder)},
        {"OrgMonitorTractorDetail", "{}", call<OrgMonitor::TractorDetailResult>(&P::parseOrgMonitorTractorDetail)},
        {"OrgMonitorBigOrderDetail", "{}",
         call<OrgMonitor::BigOrderDetailResult>(&P::parseOrgMonitorBigOrderDetail)},
        {"OrgMonitorTractorTrade", "[]", call<OrgMonitor::TractorTradeResult>(&P::parseOrgMonitorTractorTrade)},
        {"OrgMonitorBigOrderSection", "{}",
         call<OrgMonitor::BigOrderSectionResult>(&P::parseOrgMonitorBigOrderSection)},
        {"OrgMonitorTractorTotal", "{}", call<OrgMonitor::TractorTotalResult>(&P::parseOrgMonitorTractorTotal)},
        {"OrgMonitorBigOrderTotal", "{}", call<OrgMonitor::BigOrderTotalResult>(&P::parseOrgMonitorBigOrderTotal)},
    };
    return parsers;
}
