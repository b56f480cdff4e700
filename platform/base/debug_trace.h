// Debugger output as a trace channel.
//
// Off unless the environment variable VODID_TRACE names a destination when the first message is
// written: "stderr", or a file path that lines are appended to. Each call writes one line (a line break
// is added when the text lacks one), under a lock, so lines from threads never interleave.
//
// The channel is for diagnostics only and is readable by whoever reads the destination: never pass
// secrets (passwords, tokens) to it. As a last guard every line goes through redactConnectionString
// (platform/base/connection_string.h), and a trace file is created readable by its owner alone.
#pragma once

#include "platform/base/win_types.h"

void OutputDebugStringW(LPCWSTR text);
void OutputDebugStringA(LPCSTR text); // UTF-8

namespace vodid {

// True when a destination is configured (callers can skip building expensive messages).
bool traceEnabled();
// Re-reads VODID_TRACE (for tests that change it).
void traceReconfigure();

} // namespace vodid
