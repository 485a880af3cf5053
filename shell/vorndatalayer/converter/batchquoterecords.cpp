/*
 * Converts a batch quote reply into one contiguous vector whose element type follows the request's
 * record type. A variant holds that vector, so data and count work on whichever kind the last
 * convert left. The next convert replaces the vector and makes earlier data pointers invalid.
 */
#include "converter/batchquoterecords.h"

#include "converter/quoteconverter.h"
#include "requestsender/fieldmasks.h"

#include "stock_basinfo.pb.h"

namespace {

template <typename Record, typename Convert>
std::vector<Record> convertRows(const QuoteProto::BatchGetStockResponse &reply, Convert convert)
{
    // The records are created first and then filled in place, so a converter that skips a field
    // leaves its initial value.
    std::vector<Record> records(static_cast<size_t>(reply.stk_size()));
    for (int i = 0; i < reply.stk_size(); ++i)
        convert(records[static_cast<size_t>(i)], reply.stk(i));
    return records;
}

} // namespace

bool BatchQuoteRecords::convert(int recordType, const QuoteProto::BatchGetStockResponse &reply)
{
    switch (recordType) {
    case QuoteRecordCodeName:
        m_records = convertRows<VornData::CodeNameItem>(reply, convertStockMsgToCodeName);
        return true;
    case QuoteRecordStockList:
        m_records = convertRows<VornData::SLStock>(reply, convertStockMsgToSLStock);
        return true;
    case QuoteRecordStock:
        m_records = convertRows<VornData::Stock>(reply, convertStockMsgToStock);
        return true;
    case QuoteRecordBlock:
        m_records = convertRows<VornData::Block>(reply, convertStockMsgToBlock);
        return true;
    default:
        m_records = std::monostate();
        return false;
    }
}

// The caller must cast back to the record type it asked for. A reply without rows gives null here
// although convert returned true.
char *BatchQuoteRecords::data()
{
    return std::visit(
        [](auto &records) -> char * {
            if constexpr (std::is_same_v<std::decay_t<decltype(records)>, std::monostate>)
                return nullptr;
            else
                return records.empty() ? nullptr : reinterpret_cast<char *>(records.data());
        },
        m_records);
}

int BatchQuoteRecords::count() const
{
    return std::visit(
        [](const auto &records) -> int {
            if constexpr (std::is_same_v<std::decay_t<decltype(records)>, std::monostate>)
                return 0;
            else
                return static_cast<int>(records.size());
        },
        m_records);
}
