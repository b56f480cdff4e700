// Millisecond stopwatch around drawing steps.
#pragma once

#include "platform/base/win_types.h"

class CQCTickCount {
public:
    CQCTickCount() = default;
    virtual ~CQCTickCount() = default;

    // Stores the current tick count as the start and answers it.
    DWORD start();
    // Milliseconds since start, wrapping in 32 bits.
    DWORD elapsed() const;
    // Traces label + " :: TIME = %ld\n" with the elapsed milliseconds at the engine's trace point.
    void report(const char16_t* label) const;

private:
    DWORD m_start = 0;
};
