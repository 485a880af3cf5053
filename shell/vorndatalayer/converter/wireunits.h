#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

// Units of the quote wire: prices and money in thousandths of a yuan, rates as
// plain fractions in single precision.
namespace WireUnits {

constexpr double kThousandths = 1000.0;
constexpr float kPerCent = 100.0f;
constexpr uint64_t kSharesPerHand = 100;

inline double yuan(uint64_t thousandths)
{
    return static_cast<double>(thousandths) / kThousandths;
}

// To the cent, halves away from zero. Below 2^51 the sum in integers gives
// exactly what rounding the double quotient does (the quotient's fraction is
// a whole tenth, the double spacing there is at most 1/16, so no tenth but
// .5 lands on the edge, and .5 is exact), without a call into the maths
// library per price.
inline double roundedYuan(uint64_t thousandths)
{
    if (thousandths < (uint64_t(1) << 51))
        return static_cast<double>((thousandths + 5) / 10) / 100.0;
    return std::round(static_cast<double>(thousandths) / 10.0) / 100.0;
}

// The product is taken in single precision, as the wire value is.
inline double perCent(float fraction)
{
    return static_cast<double>(fraction * kPerCent);
}

// Shares to hands, halves away from zero.
inline uint64_t hands(uint64_t shares)
{
    return shares / kSharesPerHand + (shares % kSharesPerHand >= kSharesPerHand / 2 ? 1 : 0);
}

// Counts from the wire are summed without wrapping: a sum past the top
// stays at the top rather than turning into a small number.
inline uint64_t saturatingSum(uint64_t a, uint64_t b)
{
    return a > std::numeric_limits<uint64_t>::max() - b ? std::numeric_limits<uint64_t>::max() : a + b;
}

} // namespace WireUnits
