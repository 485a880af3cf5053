#pragma once

#include "vorndatalayer_global.h"

#include "datacontroller/snapshotrecords.h"

#include <variant>
#include <vector>

namespace QuoteProto {
class BatchGetStockResponse;
}

// The records of one batch quote reply, in the kind the request's record type
// asks for (1 code and name, 2 stock-list row, 3 stock, 4 plate), one per
// row in wire order. The records live as long as this object.
class VORNDATALAYER_EXPORT BatchQuoteRecords
{
public:
    // False, and no records, for any other record type.
    bool convert(int recordType, const QuoteProto::BatchGetStockResponse &reply);

    char *data();
    int count() const;

private:
    std::variant<std::monostate, std::vector<VornData::CodeNameItem>, std::vector<VornData::SLStock>,
                 std::vector<VornData::Stock>, std::vector<VornData::Block>>
        m_records;
};
