#pragma once

#include "vorndatalayer_global.h"

#include "datacontroller/snapshotrecords.h"

#include <QVector>

namespace google {
namespace protobuf {
class MessageLite;
}
}

// The quote records of a reply whose field `rowField` repeats StockMsg rows
// (a quote list, a publish), one per row in wire order. Every other field of
// the reply is parsed into `rest`, as parsing the whole reply would give it.
//
// Each row is parsed into one reused row message and converted at once, so a
// reply of thousands of rows is never held as thousands of row objects:
// allocating and freeing those, not the conversion, was most of what taking
// such a reply cost.
//
// False, with no records and `rest` cleared, on exactly the bytes that
// ParsePartialFromArray of the whole reply refuses.
VORNDATALAYER_EXPORT bool strStocksFromReply(const char *data, int size, int rowField,
                                             google::protobuf::MessageLite &rest,
                                             QVector<VornData::Str_Stock> &records);
