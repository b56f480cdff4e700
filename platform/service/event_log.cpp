/*
 * Turns event reports into syslog lines. Registering allocates a source holding its UTF-8
 * identity, the handle is a pointer to it, and deregistering frees it, so the handle must not be
 * used afterwards. Since syslog has one identity per process, reports share one string and one
 * lock, and a report reopens the log when its source differs from the last one used.
 */
#include "platform/service/event_log.h"

#include "platform/base/last_error.h"
#include "platform/base/text_convert.h"

#include <syslog.h>

#include <mutex>
#include <string>

namespace {

struct EventSource {
    std::string identity;
};

std::mutex& logLock() {
    static std::mutex m;
    return m;
}

// The identity syslog keeps a pointer to (openlog does not copy it).
std::string& currentIdentity() {
    static std::string s;
    return s;
}

} // namespace

namespace vodid::service {

int syslogPriority(WORD eventType) {
    switch (eventType) {
    case EVENTLOG_ERROR_TYPE:
    case EVENTLOG_AUDIT_FAILURE:
        return LOG_ERR;
    case EVENTLOG_WARNING_TYPE:
        return LOG_WARNING;
    default:
        return LOG_INFO;
    }
}

} // namespace vodid::service

HANDLE RegisterEventSourceW(LPCWSTR serverName, LPCWSTR sourceName) {
    if ((serverName && *serverName) || !sourceName || !*sourceName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return new EventSource{vodid::toUtf8(sourceName)};
}

BOOL ReportEventW(HANDLE eventLog, WORD type, WORD category, DWORD eventId, PSID userSid, WORD numStrings,
                  DWORD dataSize, LPCWSTR* strings, LPVOID rawData) {
    (void)category, (void)eventId, (void)userSid, (void)dataSize, (void)rawData;
    auto* source = static_cast<EventSource*>(eventLog);
    if (!source || (numStrings && !strings)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string text;
    for (WORD i = 0; i < numStrings; ++i) {
        if (!strings[i]) continue;
        if (!text.empty()) text += ' ';
        text += vodid::toUtf8(strings[i]);
    }
    // Held through the syslog call so that a report from another source cannot switch the identity
    // in between.
    std::lock_guard<std::mutex> g(logLock());
    if (currentIdentity() != source->identity) {
        // Closed before the assignment, because syslog still points into the string whose buffer
        // may be replaced.
        closelog();
        currentIdentity() = source->identity;
        openlog(currentIdentity().c_str(), LOG_PID, LOG_DAEMON);
    }
    // Passed through %s so that percent signs in the text are not read as format directives.
    syslog(vodid::service::syslogPriority(type), "%s", text.c_str());
    return TRUE;
}

BOOL DeregisterEventSource(HANDLE eventLog) {
    if (!eventLog) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    delete static_cast<EventSource*>(eventLog);
    return TRUE;
}
