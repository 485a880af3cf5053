#include "converter/streamedquoterows.h"

#include "converter/quoteconverter.h"

#include "public_message.pb.h"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/wire_format_lite.h>

#include <string>

using google::protobuf::io::CodedInputStream;
using google::protobuf::internal::WireFormatLite;

namespace {

// A row parsed within its reply sits one level down: its nesting allowance is
// one less than a whole message's, so a deeply nested row is refused as the
// whole reply's parse would refuse it.
bool parseRow(QuoteProto::StockMsg &row, const char *bytes, int length)
{
    CodedInputStream in(reinterpret_cast<const uint8_t *>(bytes), length);
    in.SetRecursionLimit(CodedInputStream::GetDefaultRecursionLimit() - 1);
    row.Clear();
    // A row that stops on a zero or end-group tag before its end is refused,
    // as within the whole reply.
    return row.MergePartialFromCodedStream(&in) && in.ConsumedEntireMessage();
}

// One walk over the reply's top-level fields. `row` gets each row's bytes,
// `other` each other field's whole encoding (tag included); either returns
// false to stop the walk as refused. False on bytes protobuf would refuse at
// the top level: a zero or end-group tag, a field cut short, a group that
// does not close.
template <typename RowFn, typename OtherFn>
bool walkFields(const char *data, int size, uint32_t rowTag, RowFn row, OtherFn other)
{
    CodedInputStream in(reinterpret_cast<const uint8_t *>(data), size);
    while (in.CurrentPosition() < size) {
        const int start = in.CurrentPosition();
        const uint32_t tag = in.ReadTagNoLastTag();
        if (tag == 0)
            return false;
        if (tag == rowTag) {
            uint32_t length = 0;
            if (!in.ReadVarint32(&length))
                return false;
            const int at = in.CurrentPosition();
            if (length > uint32_t(size - at))
                return false;
            if (!row(data + at, int(length)))
                return false;
            in.Skip(int(length));
            continue;
        }
        if (!WireFormatLite::SkipField(&in, tag))
            return false;
        if (!other(data + start, in.CurrentPosition() - start))
            return false;
    }
    return true;
}

} // namespace

bool strStocksFromReply(const char *data, int size, int rowField, google::protobuf::MessageLite &rest,
                        QVector<VornData::Str_Stock> &records)
{
    records.clear();
    rest.Clear();
    if (size < 0 || (size > 0 && !data))
        return false;
    const uint32_t rowTag = WireFormatLite::MakeTag(rowField, WireFormatLite::WIRETYPE_LENGTH_DELIMITED);

    // The rows are counted first: the records are made at once, never moved.
    int rowCount = 0;
    const bool walked = walkFields(
        data, size, rowTag,
        [&rowCount](const char *, int) {
            ++rowCount;
            return true;
        },
        [](const char *, int) { return true; });
    if (!walked)
        return false;

    QVector<VornData::Str_Stock> converted(rowCount);
    VornData::Str_Stock *next = converted.data();
    QuoteProto::StockMsg row;
    std::string others;
    const bool parsed = walkFields(
        data, size, rowTag,
        [&](const char *bytes, int length) {
            if (!parseRow(row, bytes, length))
                return false;
            convertStockMsgToStrStock(*next++, row);
            return true;
        },
        [&others](const char *bytes, int length) {
            others.append(bytes, size_t(length));
            return true;
        });
    // The other fields in their own order: a field given twice merges as it
    // would in the whole reply.
    if (!parsed || !rest.ParsePartialFromString(others)) {
        rest.Clear();
        return false;
    }
    records = std::move(converted);
    return true;
}
