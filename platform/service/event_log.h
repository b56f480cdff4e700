// The event log as syslog: an event source is the syslog identity (the service name), and a report
// is one syslog line of its strings joined by spaces.
#pragma once

#include "platform/base/win_types.h"

constexpr WORD EVENTLOG_SUCCESS = 0x0000;
constexpr WORD EVENTLOG_ERROR_TYPE = 0x0001;
constexpr WORD EVENTLOG_WARNING_TYPE = 0x0002;
constexpr WORD EVENTLOG_INFORMATION_TYPE = 0x0004;
constexpr WORD EVENTLOG_AUDIT_SUCCESS = 0x0008;
constexpr WORD EVENTLOG_AUDIT_FAILURE = 0x0010;

using PSID = void*;

// Null with ERROR_INVALID_PARAMETER for a remote server or an empty source name.
HANDLE RegisterEventSourceW(LPCWSTR serverName, LPCWSTR sourceName);
BOOL ReportEventW(HANDLE eventLog, WORD type, WORD category, DWORD eventId, PSID userSid, WORD numStrings,
                  DWORD dataSize, LPCWSTR* strings, LPVOID rawData);
BOOL DeregisterEventSource(HANDLE eventLog);

inline HANDLE RegisterEventSource(LPCWSTR s, LPCWSTR n) {
    return RegisterEventSourceW(s, n);
}
inline BOOL ReportEvent(HANDLE h, WORD t, WORD c, DWORD id, PSID sid, WORD n, DWORD size, LPCWSTR* strings,
                        LPVOID raw) {
    return ReportEventW(h, t, c, id, sid, n, size, strings, raw);
}

namespace vodid::service {

// The syslog priority of an event type: errors and audit failures LOG_ERR, warnings LOG_WARNING,
// everything else LOG_INFO.
int syslogPriority(WORD eventType);

} // namespace vodid::service
