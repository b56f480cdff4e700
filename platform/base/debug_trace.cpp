#include "platform/base/debug_trace.h"
#include "platform/base/text_convert.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace {

struct TraceChannel {
    std::mutex mutex;
    bool configured = false;
    FILE* out = nullptr; // null: off
    bool ownsFile = false;

    void configureLocked() {
        if (ownsFile && out) std::fclose(out);
        out = nullptr;
        ownsFile = false;
        configured = true;
        const char* dest = std::getenv("VODID_TRACE");
        if (!dest || !*dest) return;
        if (std::string(dest) == "stderr") {
            out = stderr;
        } else {
            out = std::fopen(dest, "ae"); // append, close-on-exec
            ownsFile = out != nullptr;
        }
    }

    void write(std::string_view text) {
        std::lock_guard lock(mutex);
        if (!configured) configureLocked();
        if (!out) return;
        std::fwrite(text.data(), 1, text.size(), out);
        if (text.empty() || text.back() != '\n') std::fputc('\n', out);
        std::fflush(out);
    }
};

TraceChannel& channel() {
    static TraceChannel* c = new TraceChannel; // usable during static destruction
    return *c;
}

} // namespace

void OutputDebugStringW(LPCWSTR text) {
    if (!vodid::traceEnabled() || !text) return;
    channel().write(vodid::toUtf8(std::u16string_view(text)));
}

void OutputDebugStringA(LPCSTR text) {
    if (!text) return;
    channel().write(text);
}

namespace vodid {

bool traceEnabled() {
    TraceChannel& c = channel();
    std::lock_guard lock(c.mutex);
    if (!c.configured) c.configureLocked();
    return c.out != nullptr;
}

void traceReconfigure() {
    TraceChannel& c = channel();
    std::lock_guard lock(c.mutex);
    c.configureLocked();
}

} // namespace vodid
