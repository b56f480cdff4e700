/*
 * Turns doubles into integers with a defined result for every input, and maps unit numbers 0 to 12
 * to their texts and string ids.
 */
#include "engine/core/duration_unit.h"

#include <cmath>
#include <limits>

namespace vodid {

int64_t truncToInt64(double value) {
    // 2^63 is exactly representable; every double below it and at or above -2^63 converts.
    if (!(value >= -9223372036854775808.0 && value < 9223372036854775808.0))
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(value);
}

int32_t truncToInt32(double value) {
    // A double holds -2147483649 exactly, so that bound is exclusive: -2147483648.9 passes and
    // truncates to -2147483648. NaN fails both comparisons.
    if (!(value > -2147483649.0 && value < 2147483648.0)) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

const char16_t* durationUnitText(int unit) {
    static constexpr const char16_t* texts[13] = {
        u"Milliseconds", u"Seconds", u"Minutes",  u"Quarter Hours", u"Half Hours", u"Hours",  u"Days",
        u"Weeks",        u"Months",  u"Quarters", u"Half Years",    u"Years",      u"Samples"};
    return unit >= 0 && unit <= 12 ? texts[unit] : u"";
}

int durationUnitStringId(int unit) {
    return unit >= 0 && unit <= 12 ? 34101 + unit : 0;
}

} // namespace vodid
