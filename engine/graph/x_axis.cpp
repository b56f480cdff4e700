/*
 * Computes a time axis's tick intervals and saves and loads its settings as text properties.
 * Intervals are kept twice, as point numbers and as durations in milliseconds, and calcIntervals
 * derives both from the two ranges. Both property methods run the base class first and then use
 * the same keys, so a key changed in one must change in the other.
 */
#include "engine/graph/x_axis.h"

#include "engine/core/property_node.h"
#include "engine/core/property_value_pair.h"
#include "engine/core/value_format.h"

#include <cstdlib>

void CQCXAxis::calcIntervals() {
    // Five tick marks bound four intervals. With one mark or none, n becomes 1, which avoids a
    // division by zero.
    int n = getMajorTickMarks() - 1;
    if (n < 1) n = 1;
    const int64_t span = truncToLong(m_start - m_end);
    // The division is between integers, so the rest is lost before the cast: a span of 10 over 4
    // intervals gives 2. llabs makes the order of start and end irrelevant.
    m_majorInterval = static_cast<double>(std::llabs(span) / n);
    m_minorInterval = m_majorInterval / static_cast<double>(getMinorTickMarks() + 1);

    const int64_t d = m_startDate.toMilliseconds() - m_endDate.toMilliseconds();
    // One hour with five major marks gives 3600000 / 4 = 900000 ms; two minor marks then give
    // 300000 ms.
    const int64_t m = std::llabs(d / n);
    m_majorIntervalDuration = CQCDuration(m, QCDurationMilliseconds);
    const int divisor = getMinorTickMarks() + 1;
    // Unlike the floating-point division above, an integer division by zero would be undefined, so
    // -1 minor marks give a duration of 0.
    m_minorIntervalDuration = CQCDuration(divisor == 0 ? 0 : m / divisor, QCDurationMilliseconds);
}

void CQCXAxis::writeProperties(CQCPropertyNode* node) {
    if (!node) return;
    CQCAxis::writeProperties(node);
    auto add = [node](const char16_t* key, auto value) {
        node->addPair(new CQCPropertyValuePair(CString(key), value));
    };
    add(u"End", m_end);
    add(u"Start", m_start);
    add(u"EndDate", m_endDate.toFileTime());
    add(u"StartDate", m_startDate.toFileTime());
    add(u"MajorInterval", m_majorInterval);
    add(u"MinorInterval", m_minorInterval);
    add(u"MajorIntervalDateType", m_majorIntervalDuration.getUnit32());
    add(u"MajorIntervalDateLen", m_majorIntervalDuration.getCount32());
    add(u"MinorIntervalDateType", m_minorIntervalDuration.getUnit32());
    add(u"MinorIntervalDateLen", m_minorIntervalDuration.getCount32());
    add(u"RealtimeDateIncrementType", m_realtimeDateIncrement.getUnit32());
    add(u"RealtimeDateIncrementLen", m_realtimeDateIncrement.getCount32());
    add(u"RealtimeIncrement", static_cast<int>(m_realtimeIncrement));
    add(u"ShowDatesInGMT", m_showDatesInGMT);
}

void CQCXAxis::readProperties(CQCPropertyNode* node) {
    if (!node) return;
    CQCAxis::readProperties(node);
    CString text;
    // Leaves the value in text for the statement that follows. A missing or empty property keeps
    // the member's present value, so older settings load without all keys.
    auto has = [&](const char16_t* key) {
        text = node->getValue(key);
        return !text.IsEmpty();
    };
    // Point numbers and their intervals are whole numbers: a fraction is dropped.
    if (has(u"End")) m_end = ParseLong(text);
    if (has(u"Start")) m_start = ParseLong(text);
    if (has(u"StartDate")) m_startDate = CQCDateTime::fromFileTime(ParseDouble(text));
    if (has(u"EndDate")) m_endDate = CQCDateTime::fromFileTime(ParseDouble(text));
    if (has(u"MajorInterval")) m_majorInterval = ParseLong(text);
    if (has(u"MinorInterval")) m_minorInterval = ParseLong(text);
    if (has(u"MajorIntervalDateType")) m_majorIntervalDuration.setUnit(ParseLong(text));
    if (has(u"MajorIntervalDateLen")) m_majorIntervalDuration.setCount(ParseLong(text));
    if (has(u"MinorIntervalDateType")) m_minorIntervalDuration.setUnit(ParseLong(text));
    if (has(u"MinorIntervalDateLen")) m_minorIntervalDuration.setCount(ParseLong(text));
    if (has(u"RealtimeDateIncrementType")) m_realtimeDateIncrement.setUnit(ParseLong(text));
    if (has(u"RealtimeDateIncrementLen")) m_realtimeDateIncrement.setCount(ParseLong(text));
    if (has(u"RealtimeIncrement")) m_realtimeIncrement = ParseLong(text);
    if (has(u"ShowDatesInGMT")) m_showDatesInGMT = ParseBool(text);
}
