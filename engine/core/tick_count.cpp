/*
 * Times a span from start to a later elapsed or report; unsigned subtraction keeps the difference
 * right across one wrap of the counter.
 */
#include "engine/core/tick_count.h"

#include "engine/core/debug_trace.h"
#include "platform/base/tick_count.h"

DWORD CQCTickCount::start() {
    m_start = GetTickCount();
    return m_start;
}

DWORD CQCTickCount::elapsed() const {
    return GetTickCount() - m_start;
}

void CQCTickCount::report(const char16_t* label) const {
    CString text(label);
    text += u" :: TIME = %ld\n";
    QCTrace(text.GetString(), static_cast<LONG>(elapsed()));
}
