// Engine diagnostics: QCDebugTrace sends a printf-style text to the debugger output channel;
// QCTrace takes the same arguments at the engine's trace points and does nothing.
#pragma once

#include "platform/base/cstring.h"

#include <string>

// Largest text QCDebugTrace sends, in UTF-16 units (its buffer holds one more for the terminator).
constexpr int kQCDebugTraceMaxLength = 1023;

// Sends text, cut to kQCDebugTraceMaxLength units, to the debugger output. No line end is added.
void QCDebugTraceText(std::u16string text);

template <class... Args> void QCDebugTrace(const char16_t* format, const Args&... args) {
    if (!format) return;
    QCDebugTraceText(vodid::format(format, args...));
}

template <class... Args> inline void QCTrace(const char16_t* /*format*/, const Args&... /*args*/) {}
