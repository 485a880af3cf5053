#pragma once

#include <cfloat>
#include <cstdint>
#include <limits>

// Values a record's default constructor stores to mean "not set".
namespace VornData {

constexpr double kUnsetDouble = std::numeric_limits<double>::max();
constexpr float kUnsetFloat = std::numeric_limits<float>::max();
// The lower bound of a running maximum over floats that starts "empty".
constexpr float kSmallestNormalFloat = std::numeric_limits<float>::min();
// Pool-history values use the negative smallest normal double as "not set".
constexpr double kUnsetPoolDouble = -std::numeric_limits<double>::min();
constexpr int32_t kUnsetInt = std::numeric_limits<int32_t>::max();
constexpr int32_t kUnsetIntAllOnes = -1;
constexpr uint32_t kUnsetUInt = std::numeric_limits<uint32_t>::max();
constexpr uint32_t kUnsetUIntIntMax = static_cast<uint32_t>(std::numeric_limits<int32_t>::max());
constexpr int64_t kUnsetInt64 = std::numeric_limits<int64_t>::max();
constexpr int64_t kUnsetInt64AllOnes = -1;
constexpr uint64_t kUnsetUInt64 = std::numeric_limits<uint64_t>::max();
constexpr uint64_t kUnsetUInt64Int64Max = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());

// A request's field mask with all bits set was not given by the caller.
constexpr uint64_t kMaskNotGiven = std::numeric_limits<uint64_t>::max();

} // namespace VornData
