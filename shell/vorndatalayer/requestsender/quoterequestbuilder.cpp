/*
 * Turns the caller's request records into protobuf messages, which RequestSender then serialises
 * and sends. Each builder fills a fresh message and returns it by value, so nothing is kept
 * between calls. Enum fields whose number comes from the caller go through setEnumNumber(), and
 * the batch and code-list stock requests get their field mask from quoteMask(). Values are copied
 * without a range check, so ranges are up to the caller.
 */
#include "requestsender/quoterequestbuilder.h"

#include "requestsender/fieldmasks.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

namespace QuoteRequestBuilder {

namespace {

// Setting an enum field through the generated setter with a number outside the
// enum aborts debug builds; reflection keeps the number as an unknown field,
// which serialises to the same bytes.
void setEnumNumber(google::protobuf::Message &msg, const char *field, int value)
{
    // The name must be spelled as in the schema: FindFieldByName returns null for an unknown one,
    // and reflection needs a real descriptor.
    const google::protobuf::FieldDescriptor *fd = msg.GetDescriptor()->FindFieldByName(field);
    msg.GetReflection()->SetEnumValue(&msg, fd, value);
}

} // namespace

// With neither word given, one default goes into mask and mask2 stays unset; record type 3 then
// gives mask 0x03074BD801295F73. As soon as one word is given, the record type no longer matters
// and only the given words are set.
QuoteProto::MsgMask quoteMask(uint64_t mask, uint64_t mask2, int recordType, bool fieldListRequest)
{
    QuoteProto::MsgMask out;
    if (mask == VornData::kMaskNotGiven && mask2 == VornData::kMaskNotGiven) {
        // Type 100 has no entry in the default table and would give 0 there, so a code-list
        // request takes the fixed set instead.
        if (fieldListRequest && recordType == QuoteRecordFieldValues)
            out.set_mask(static_cast<uint64_t>(fixedFieldListMask({})));
        else
            out.set_mask(static_cast<uint64_t>(defaultMaskForRecordType(recordType)));
        return out;
    }
    // The words are tested one by one, so a caller that gives mask2 alone sends no mask word at
    // all.
    if (mask != VornData::kMaskNotGiven)
        out.set_mask(mask);
    if (mask2 != VornData::kMaskNotGiven)
        out.set_mask2(mask2);
    return out;
}

QuoteProto::GetTimeRequest timeRequest()
{
    return {};
}

QuoteProto::BatchGetStockRequest batchGetStockRequest(const VornData::ReqBatchDynaInfo &req)
{
    QuoteProto::BatchGetStockRequest msg;
    setEnumNumber(msg, "filter", req.filter);
    msg.set_filter_detail(req.filterDetail);
    setEnumNumber(msg, "sort_field", req.sortField);
    msg.set_is_desc(req.isDesc);
    msg.set_index(req.index);
    msg.set_count_range(req.count);
    *msg.mutable_msg_mask() = quoteMask(req.mask, req.mask2, req.recordType, false);
    return msg;
}

QuoteProto::StockOptionalRequest stockOptionalRequest(const VornData::ReqOptionalDynaInfo &req)
{
    QuoteProto::StockOptionalRequest msg;
    // Codes are added in the caller's order, duplicates included. An empty list gives a request
    // with a mask but no code.
    for (const std::string &code : req.codes)
        msg.add_stock_code(code);
    *msg.mutable_msg_mask() = quoteMask(req.mask, req.mask2, req.recordType, true);
    return msg;
}

QuoteProto::GetKLineRequest kLineRequest(const VornData::ReqKlineInfo &req)
{
    QuoteProto::GetKLineRequest msg;
    msg.set_stock_name(req.code);
    msg.set_kline_type(req.klineType);
    msg.set_start_time(req.startTime);
    msg.set_count(req.count);
    msg.set_is_desc(req.isDesc);
    return msg;
}

QuoteProto::GetZhubiRequest zhubiRequest(const VornData::ReqTickInfo &req)
{
    QuoteProto::GetZhubiRequest msg;
    msg.set_stock_code(req.code);
    msg.set_update_time(req.updateTime);
    msg.set_count(req.count);
    msg.set_is_desc(req.isDesc);
    setEnumNumber(msg, "zb_type", req.zbType);
    return msg;
}

QuoteProto::GetTimeKLineRequest timeKLineRequest(const VornData::ReqTimeKlineInfo &req)
{
    QuoteProto::GetTimeKLineRequest msg;
    msg.set_stock_name(req.code);
    msg.set_start_time(req.startTime);
    return msg;
}

QuoteProto::GetStockRiseFallInfoRequest stockRiseFallInfoRequest(const std::string &code)
{
    QuoteProto::GetStockRiseFallInfoRequest msg;
    msg.set_stock_code(code);
    return msg;
}

QuoteProto::GetFenJiaRequest fenJiaRequest(const VornData::ReqPriceTickInfo &req)
{
    QuoteProto::GetFenJiaRequest msg;
    msg.set_stock_code(req.code);
    msg.set_index(req.index);
    msg.set_count(req.count);
    return msg;
}

QuoteProto::YearFirstKLineRequest yearFirstKLineRequest(const std::list<std::string> &codes)
{
    QuoteProto::YearFirstKLineRequest msg;
    for (const std::string &code : codes)
        msg.add_stock_codes(code);
    return msg;
}

QuoteProto::QueryCodeRequest queryCodeRequest(const VornData::ReqQueryCode &req)
{
    QuoteProto::QueryCodeRequest msg;
    setEnumNumber(msg, "type", req.searchType);
    msg.set_search_word(req.searchWord);
    return msg;
}

// Same message type as in stockPublishRequest(), told apart by ptype; only the K-line item carries
// a kline_type.
QuoteProto::PublishRequest klinePublishRequest(const std::string &code, int klineType, int action)
{
    QuoteProto::PublishRequest msg;
    msg.set_state(action);
    QuoteProto::PublishItem *item = msg.add_stocks();
    item->set_stock_code(code);
    item->set_ptype(QuoteProto::PublishType_stock_block_kline);
    item->set_kline_type(klineType);
    return msg;
}

// The one state applies to the whole request, so subscribing and cancelling need separate
// requests.
QuoteProto::PublishRequest stockPublishRequest(const std::list<std::string> &codes, int action)
{
    QuoteProto::PublishRequest msg;
    msg.set_state(action);
    for (const std::string &code : codes) {
        QuoteProto::PublishItem *item = msg.add_stocks();
        item->set_stock_code(code);
        item->set_ptype(QuoteProto::PublishType_stock_block_quote);
    }
    return msg;
}

} // namespace QuoteRequestBuilder
