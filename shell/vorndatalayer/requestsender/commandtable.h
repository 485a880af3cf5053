/*
 * Gives the quote protocol's command codes as named constants and declares the row type and
 * accessor of the request table. RequestSender puts one of these codes into the cmd field of an
 * outgoing pack, while the table pairs codes with message and operation names held as text. Some
 * constants have no row in the table. Code ranges are given as a first and a last constant, both
 * included.
 */
#pragma once

#include "vorndatalayer_global.h"

#include <QtGlobal>

#include <vector>

// Command codes of the quote requests and the table of every request the
// client sends: request and reply message and sending operation. Which
// requests are sent again, and how often, is the poll schedule's alone.
namespace QuoteCommand {

constexpr quint16 kGetTime = 101;
// This code and the next two have no row in quoteCommandTable(), so no request is listed for them.
constexpr quint16 kUserLoginKick = 1003;
constexpr quint16 kPushNotify = 5555;
constexpr quint16 kCmsInfo = 5556;
constexpr quint16 kBatchGetStock = 10003;
constexpr quint16 kStockOptional = 10004;
constexpr quint16 kGetKLine = 10005;
constexpr quint16 kGetZhubi = 10006;
constexpr quint16 kMoneyOptional = 10007;
constexpr quint16 kBatchGetMoney = 10008;
constexpr quint16 kGetTimeKLine = 10009;
constexpr quint16 kGetStockRiseFallInfo = 10010;
constexpr quint16 kBiddingOptional = 10011;
constexpr quint16 kBatchGetBidding = 10012;
// Has no row in the request table, unlike its neighbours 10012 and 10014.
constexpr quint16 kBiddingBlockOptional = 10013;
constexpr quint16 kBatchGetBiddingBlock = 10014;
constexpr quint16 kGetBiddingQuoteKline = 10015;
constexpr quint16 kBatchGetMoneyAbnormal = 10018;
constexpr quint16 kBlockMoneyAbnoraml = 10019;
constexpr quint16 kOptionalFundAbnormal = 10020;
constexpr quint16 kBatchShortMotion = 10021;
constexpr quint16 kRFMonitorNumInfoOptional = 10022;
constexpr quint16 kBatchRFMonitor = 10023;
constexpr quint16 kGetFenJia = 10025;
constexpr quint16 kMoneyFieldLine = 10026;
constexpr quint16 kMidAbnormal = 10027;
constexpr quint16 kBlockMoneyAbnormalPC = 10028;
constexpr quint16 kYearFirstKLine = 10030;
constexpr quint16 kGetBaseConfigInfo = 10035;
constexpr quint16 kGetMarketDetailInfo = 10036;
constexpr quint16 kGetExpertBlock = 10037;
constexpr quint16 kExpertBlockRank = 10038;
constexpr quint16 kExpertBlockCycle = 10039;
constexpr quint16 kExpertBlockUpDown = 10040;
constexpr quint16 kExpertBlockInfo = 10041;
constexpr quint16 kExpertBlockSpecialStock = 10042;
constexpr quint16 kExpertBlockMotion = 10043;
constexpr quint16 kPressureLine = 10044;
constexpr quint16 kQueryCode = 15001;
// Shared by the K-line and the quote subscription; the items inside the request tell them apart,
// not the code.
constexpr quint16 kPublish = 17001;
constexpr quint16 kWarn = 17002;
constexpr quint16 kWarnQuery = 17003;
constexpr quint16 kWarnDeleteByStock = 17004;
constexpr quint16 kMessageWarn = 17005;
constexpr quint16 kWarnDoneQuery = 17006;
constexpr quint16 kWarnDoneQueryFlag = 17007;
// The caller's record picks which code of this range a GetZhibiaoRequest goes out under.
constexpr quint16 kZhibiaoFirst = 18001;
constexpr quint16 kZhibiaoLast = 18004;
constexpr quint16 kBroadCastTradeDay = 19001;
// First of three codes, 22005 to 22007, that have no row in the table.
constexpr quint16 kIgnoredFirst = 22005;
constexpr quint16 kIgnoredLast = 22007;
constexpr quint16 kBuySellAdd = 22012;
constexpr quint16 kCostPriceAdd = 22013;
constexpr quint16 kStockPoolsAdd = 22014;
constexpr quint16 kHotStockSelectToTalItem = 22015;
constexpr quint16 kHotStockSelectItem = 22016;
constexpr quint16 kHotStockSelectStock = 22017;
constexpr quint16 kJingXuanPools = 22018;
constexpr quint16 kJingXuanPoolTradingDays = 22020;
constexpr quint16 kJingXuanPoolStocks = 22021;
constexpr quint16 kCostPriceVip = 22022;
constexpr quint16 kGetCpgj = 25001;
constexpr quint16 kGetSighting = 26001;
constexpr quint16 kGetFSLD = 27001;
constexpr quint16 kGetFSLDCC = 27003;
constexpr quint16 kGetCbfb = 28001;
constexpr quint16 kGetMoneyLine = 28002;
constexpr quint16 kGetCbfbNew = 28003;
constexpr quint16 kVornTimerPeriodBlock = 29001;
constexpr quint16 kGetVornMarketMoney = 29101;

constexpr int kPublishTypeQuote = 1;
constexpr int kPublishTypeKline = 20;
// RequestSender::sendStockPublishRequest() compares its action with this value; a different action
// is counted as a cancel.
constexpr int kPublishSubscribe = 1;
constexpr int kPublishCancel = 2;

} // namespace QuoteCommand

// The text members of the table's rows point to string literals, which live as long as the
// program, so a row can be copied freely.
struct QuoteCommandRow
{
    quint16 cmd;
    // The last code of a range of commands sharing one row (18001 to 18004);
    // equal to cmd otherwise.
    quint16 lastCmd;
    const char *requestMessage; // full name, e.g. "QuoteProto.GetTimeRequest"
    const char *replyMessage;
    // The name of a RequestSender method as text, e.g. "sendGetTimeRequest"; renaming the method
    // does not change it.
    const char *sendOperation;
};

// In command order; the two 17001 rows are the K-line and the quote
// subscription.
VORNDATALAYER_EXPORT const std::vector<QuoteCommandRow> &quoteCommandTable();
