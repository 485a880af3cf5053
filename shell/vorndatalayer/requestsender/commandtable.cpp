/*
 * Builds the fixed list that ties command codes to the names of their request and reply messages,
 * their sending operation and a poll interval, and looks an interval up by code. ROW and ONE turn
 * a table entry into a QuoteCommandRow; quoteCommandTable() creates the list on first use and
 * returns a reference to it from then on. quotePollIntervalMs() walks that same list. The names
 * are plain text, which the compiler does not check against the schema or the methods of
 * RequestSender.
 */
#include "commandtable.h"

namespace {

// The table is written in seconds and the rows hold milliseconds: 5 becomes 5000.
constexpr int kSecondMs = 1000;

// The compiler joins adjacent string literals, so "QuoteProto." before "GetTimeRequest" gives
// "QuoteProto.GetTimeRequest"; req and rsp must therefore be literals, not variables. The brackets
// round pollSeconds keep a sum whole: 1 + 1 gives 2000, where without them it would give 1001.
#define ROW(cmd, last, req, rsp, op, pollSeconds) \
    QuoteCommandRow{cmd, last, "QuoteProto." req, "QuoteProto." rsp, op, (pollSeconds) * kSecondMs}
// For a command with a single code: cmd serves as both ends of the range, so kGetTime gives 101 to
// 101 and the lookup needs no separate case. The namespace does not confine the macros; both stay
// defined to the end of the file.
#define ONE(cmd, req, rsp, op, pollSeconds) ROW(cmd, cmd, req, rsp, op, pollSeconds)

} // namespace

// The list is const and lives until static objects are destroyed at exit, so callers may keep the
// reference, and reading it from several threads needs no lock.
const std::vector<QuoteCommandRow> &quoteCommandTable()
{
    using namespace QuoteCommand;
    // Built on the first call; C++ makes other threads wait until that is finished. A code is not
    // a unique key: kPublish (17001) has two rows, the K-line operation first. Message names are
    // not unique either: WarnResponse answers 17002, 17004 and 17005, and JingXuanPoolsRequest
    // serves 22018, 22020 and 22021. Only the zhibiao entry uses ROW, because its four codes share
    // one request.
    static const std::vector<QuoteCommandRow> table{
        ONE(kGetTime, "GetTimeRequest", "GetTimeResponse", "sendGetTimeRequest", 0),
        ONE(kBatchGetStock, "BatchGetStockRequest", "BatchGetStockResponse", "sendBatchGetStockRequest", 5),
        ONE(kStockOptional, "StockOptionalRequest", "StockOptionalResponse", "sendStockOptionalRequest", 0),
        ONE(kGetKLine, "GetKLineRequest", "GetKLineResponse", "sendGetKLineRequest", 0),
        ONE(kGetZhubi, "GetZhubiRequest", "GetZhubiResponse", "sendGetZhubiRequest", 1),
        ONE(kMoneyOptional, "MoneyOptionalRequest", "MoneyOptionalResponse", "sendMoneyOptionalRequest", 2),
        ONE(kBatchGetMoney, "BatchGetMoneyRequest", "BatchGetMoneyResponse", "sendBatchGetMoneyRequest", 3),
        ONE(kGetTimeKLine, "GetTimeKLineRequest", "GetTimeKLineResponse", "sendGetTimeKLineRequest", 0),
        ONE(kGetStockRiseFallInfo, "GetStockRiseFallInfoRequest", "GetStockRiseFallInfoResponse",
            "sendGetStockRiseFallInfoRequest", 2),
        ONE(kBiddingOptional, "BiddingOptionalRequest", "BiddingOptionalResponse", "sendBiddingOptionalRequest", 2),
        ONE(kBatchGetBidding, "BatchGetBiddingRequest", "BatchGetBiddingResponse", "sendBatchGetBiddingRequest", 2),
        ONE(kBatchGetBiddingBlock, "BatchGetBiddingBlockRequest", "BatchGetBiddingBlockResponse",
            "sendBatchGetBiddingBlockRequest", 2),
        ONE(kGetBiddingQuoteKline, "GetBiddingQuoteKlineRequest", "GetBiddingQuoteKlineResponse",
            "sendGetBiddingQuoteKlineRequest", 2),
        ONE(kBatchGetMoneyAbnormal, "BatchGetMoneyAbnormalRequest", "BatchGetMoneyAbnormalResponse",
            "sendBatchGetMoneyAbnormalRequest", 2),
        ONE(kBlockMoneyAbnoraml, "BlockMoneyAbnoramlRequest", "BlockMoneyAbnoramlResponse",
            "sendBlockMoneyAbnoramlRequest", 2),
        ONE(kOptionalFundAbnormal, "MoneyOptionalRequest", "MoneyAbnormalOptionalResponse",
            "sendOptionalFundAbnormalRequest", 2),
        ONE(kBatchShortMotion, "BatchShortMotionRequest", "BatchShortMotionResponse", "sendBatchShortMotionRequest", 2),
        ONE(kRFMonitorNumInfoOptional, "RFMonitorNumInfoOptionalRequest", "RFMonitorNumInfoOptionalResponse",
            "sendRFMonitorNumInfoOptionalRequest", 2),
        ONE(kBatchRFMonitor, "BatchRFMonitorRequest", "BatchRFMonitorResponse", "sendBatchRFMonitorRequest", 2),
        ONE(kGetFenJia, "GetFenJiaRequest", "GetFenJiaResponse", "sendGetFenJiaRequest", 2),
        ONE(kMoneyFieldLine, "MoneyFieldLineRequest", "MoneyFieldLineResponse", "sendMoneyFieldLineRequest", 2),
        ONE(kMidAbnormal, "MidAbnormalRequest", "MidAbnormalResponse", "sendMidAbnormalRequest", 2),
        ONE(kBlockMoneyAbnormalPC, "BlockMoneyAbnormalPCRequest", "BlockMoneyAbnormalPCResponse",
            "sendBlockMoneyAbnormalPCRequest", 0),
        ONE(kYearFirstKLine, "YearFirstKLineRequest", "YearFirstKLineResponse", "sendYearFirstKLineRequest", 0),
        ONE(kGetBaseConfigInfo, "GetBaseConfigInfoRequest", "GetMarketSampleInfoResponse",
            "sendGetBaseConfigInfoRequest", 2),
        ONE(kGetMarketDetailInfo, "GetMarketDetailInfoRequest", "GetMarketDetailInfoResponse",
            "sendGetMarketDetailInfoRequest", 2),
        ONE(kGetExpertBlock, "GetExpertBlockRequest", "GetExpertBlockResponse", "sendGetExpertBlockRequest", 3),
        ONE(kExpertBlockRank, "ExpertBlockRankRequest", "ExpertBlockRankResponse", "sendExpertBlockRankRequest", 3),
        ONE(kExpertBlockCycle, "ExpertBlockCycleRequest", "ExpertBlockCycleResponse", "sendExpertBlockCycleRequest", 0),
        ONE(kExpertBlockUpDown, "ExpertBlockUpDownRequest", "ExpertBlockUpDownResponse",
            "sendExpertBlockUpDownRequest", 3),
        ONE(kExpertBlockInfo, "ExpertBlockInfoRequest", "ExpertBlockInfoResponse", "sendExpertBlockInfoRequest", 3),
        ONE(kExpertBlockSpecialStock, "ExpertBlockSpecialStockRequest", "ExpertBlockSpecialStockResponse",
            "sendExpertBlockSpecialStockRequest", 3),
        ONE(kExpertBlockMotion, "ExpertBlockMotionRequest", "ExpertBlockMotionResponse",
            "sendExpertBlockMotionRequest", 0),
        ONE(kPressureLine, "PressureLineRequest", "PressureLineResponse", "sendPressureLineRequest", 0),
        ONE(kQueryCode, "QueryCodeRequest", "QueryCodeResponse", "sendQueryCodeRequest", 0),
        ONE(kPublish, "PublishRequest", "PublishResponse", "sendKlinePublishRequest", 0),
        ONE(kPublish, "PublishRequest", "PublishResponse", "sendStockPublishRequest", 0),
        ONE(kWarn, "WarnRequest", "WarnResponse", "sendWarnRequest", 0),
        ONE(kWarnQuery, "WarnQueryRequest", "WarnQueryResponse", "sendWarnQueryRequest", 0),
        ONE(kWarnDeleteByStock, "WarnDeleteByStockRequest", "WarnResponse", "sendWarnDeleteByStockRequest", 0),
        ONE(kMessageWarn, "MessageWarnRequest", "WarnResponse", "sendMessageWarnRequest", 0),
        ONE(kWarnDoneQuery, "WarnDoneQueryRequest", "WarnDoneQueryResponse", "sendWarnDoneQueryRequest", 0),
        ONE(kWarnDoneQueryFlag, "WarnDoneQueryFlagRequest", "WarnDoneQueryFlagResponse",
            "sendWarnDoneQueryFlagRequest", 5),
        ROW(kZhibiaoFirst, kZhibiaoLast, "GetZhibiaoRequest", "GetZhibiaoResponse", "sendGetZhibiaoRequest", 0),
        ONE(kBuySellAdd, "BuySellRequestAdd", "BuySellResponseAdd", "sendBuySellRequestAdd", 0),
        ONE(kCostPriceAdd, "CostPriceRequestAdd", "CostPriceResponseAdd", "sendCostPriceRequestAdd", 0),
        ONE(kStockPoolsAdd, "StockPoolsRequestAdd", "StockPoolsResponseAdd", "sendStockPoolsRequestAdd", 0),
        ONE(kHotStockSelectToTalItem, "HotStockSelectToTalItemRequest", "HotStockSelectToTalItemResponse",
            "sendHotStockSelectToTalItemRequest", 0),
        ONE(kHotStockSelectItem, "HotStockSelectItemRequest", "HotStockSelectItemResponse",
            "sendHotStockSelectItemRequest", 0),
        ONE(kHotStockSelectStock, "HotStockSelectStockRequest", "HotStockSelectStockResponse",
            "sendHotStockSelectStockRequest", 0),
        ONE(kJingXuanPools, "JingXuanPoolsRequest", "JingXuanPoolsResponse", "sendJingXuanPoolsRequest", 0),
        ONE(kJingXuanPoolTradingDays, "JingXuanPoolsRequest", "JingXuanPoolsResponse",
            "sendJingXuanPoolTradingDaysRequest", 0),
        ONE(kJingXuanPoolStocks, "JingXuanPoolsRequest", "JingXuanPoolsResponse", "sendJingXuanPoolStocksRequest", 0),
        ONE(kCostPriceVip, "CostPriceVipRequest", "CostPriceVipResponse", "sendCostPriceVipRequest", 0),
        ONE(kGetCpgj, "GetCpgjRequest", "GetCpgjResponse", "sendGetCpgjRequest", 0),
        ONE(kGetSighting, "GetSightingRequest", "GetSightingResponse", "sendGetSightingRequest", 0),
        ONE(kGetFSLD, "GetFSLDRequest", "GetFSLDResponse", "sendGetFSLDRequest", 3),
        ONE(kGetFSLDCC, "GetFSLDCCRequest", "GetFSLDCCResponse", "sendGetFSLDCCRequest", 3),
        ONE(kGetCbfb, "GetCbfbRequest", "GetCbfbResponse", "sendGetCbfbRequest", 0),
        ONE(kGetMoneyLine, "GetMoneyLineRequest", "GetMoneyLineResponse", "sendGetMoneyLineRequest", 0),
        ONE(kGetCbfbNew, "GetCbfbRequestNew", "GetCbfbResponseNew", "sendGetCbfbRequestNew", 0),
        ONE(kVornTimerPeriodBlock, "VornTimerPeriodBlockRequest", "VornTimerPeriodBlockResponse",
            "sendVornTimerPeriodBlockRequest", 0),
        ONE(kGetVornMarketMoney, "GetVornMarketMoneyRequest", "GetVornMarketMoneyResponse",
            "sendGetVornMarketMoneyRequest", 0),
    };
    return table;
}

// Gives the interval of the first row whose range holds cmd: 10003 gives 5000 and 10006 gives
// 1000. A result of 0 has two sources, a row listed with 0 seconds such as 101 and a code without
// a row such as 5555, and the caller cannot tell them apart.
int quotePollIntervalMs(quint16 cmd)
{
    // Rows are tried from the front, so the earlier of two rows for one code wins. Both 17001 rows
    // carry 0, so their order does not change the answer.
    for (const QuoteCommandRow &row : quoteCommandTable()) {
        // Both ends count as inside: 18001 to 18004 match the single zhibiao row, while 18005
        // matches none.
        if (cmd >= row.cmd && cmd <= row.lastCmd)
            return row.pollIntervalMs;
    }
    // Reached only when no row matched, for example for kBiddingBlockOptional (10013), which has a
    // constant but no row.
    return 0;
}
