/*
 * Sends debug text to the destination named by an environment variable: stderr, or a file opened
 * for appending. One process-wide channel holds the stream, and its mutex guards both
 * configuration and output. The variable is read on first use and again only on traceReconfigure.
 */
#include "platform/base/debug_trace.h"
#include "platform/base/connection_string.h"
#include "platform/base/text_convert.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

struct TraceChannel {
    std::mutex mutex;
    bool configured = false;
    FILE* out = nullptr; // null: off
    bool ownsFile = false;

    // The caller must hold the mutex. State is reset before the variable is read, so each early
    // return leaves tracing off, and configured stays true so a failed open is not retried on
    // every message.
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
            // Created readable by the owner alone; a file that exists keeps its mode.
            const int fd = ::open(dest, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
            if (fd < 0) return;
            out = ::fdopen(fd, "a");
            if (!out) ::close(fd);
            // Stays false for stderr, which keeps a later reconfigure from closing it.
            ownsFile = out != nullptr;
        }
    }

    void write(std::string_view raw) {
        std::lock_guard lock(mutex);
        // Checked again here because traceEnabled has released the lock by now, and the narrow
        // entry point doesn't call it at all.
        if (!configured) configureLocked();
        if (!out) return;
        // Whatever a caller passes, a password in a connection string never reaches the destination.
        const std::string text = vodid::redactConnectionString(raw);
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
    // Asking first spares the UTF-8 conversion while tracing is off.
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
