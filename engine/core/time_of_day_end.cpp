#include "engine/core/time_of_day_end.h"

#include <cstdint>

void CQCTimeOfDayEnd::incrementToEnd() {
    if (m_milliseconds % 1000 != 999) {
        // Without a carry out of the milliseconds, the end of the day wraps to its start.
        if (++m_milliseconds >= kMillisecondsPerDay) m_milliseconds -= kMillisecondsPerDay;
        return;
    }
    // The carries may reach 24:00:00.000; only an hour carried past 24 gives 00:00:00.000.
    if (++m_milliseconds % kMillisecondsPerHour == 0 && m_milliseconds > kMillisecondsPerDay)
        m_milliseconds = 0;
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
