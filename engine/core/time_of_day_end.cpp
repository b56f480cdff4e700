#include "engine/core/time_of_day_end.h"

#include <cstdint>

void CQCTimeOfDayEnd::incrementToEnd() {
    if (++m_millisecond < 1000) {
        // Without a carry out of the milliseconds, the end of the day wraps to its start.
        if (m_hour == 24) m_hour = 0;
        return;
    }
    m_millisecond = 0;
    if (++m_second < 60) return;
    m_second = 0;
    if (++m_minute < 60) return;
    m_minute = 0;
    if (++m_hour > 24) m_hour = 0;
}

void CQCTimeOfDayEnd::addMilliseconds(int n) {
    if (n == 1) {
        incrementToEnd();
    } else if (n == -1) {
        decrement();
    } else if (n != 0) {
        int64_t a = int64_t(toMilliseconds()) + n;
        if (a > kMillisecondsPerDay) a %= kMillisecondsPerDay;
        if (a < 0) a += kMillisecondsPerDay;
        // Still negative (below minus one day) or exactly a day: setFromMilliseconds gives 00:00.
        setFromMilliseconds(a < INT32_MIN ? -1 : static_cast<int>(a));
    }
}
