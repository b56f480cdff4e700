// IMessageFilter and the thread's registered filter (CoRegisterMessageFilter), consulted by the call layer
// when a call into a single-threaded apartment is answered with "retry later" or "rejected".
// COleMessageFilter is the framework's filter with its busy / not-responding settings and retry reply.
#pragma once

#include "platform/com/unknown.h"

struct INTERFACEINFO {
    IUnknown* pUnk;
    IID iid;
    WORD wMethod;
};
using LPINTERFACEINFO = INTERFACEINFO*;
using HTASK = void*;

inline constexpr DWORD SERVERCALL_ISHANDLED = 0;
inline constexpr DWORD SERVERCALL_REJECTED = 1;
inline constexpr DWORD SERVERCALL_RETRYLATER = 2;
inline constexpr DWORD PENDINGMSG_CANCELCALL = 0;
inline constexpr DWORD PENDINGMSG_WAITNOPROCESS = 1;
inline constexpr DWORD PENDINGMSG_WAITDEFPROCESS = 2;
inline constexpr DWORD CALLTYPE_TOPLEVEL = 1;
inline constexpr DWORD CALLTYPE_NESTED = 2;
inline constexpr DWORD CALLTYPE_ASYNC = 3;
inline constexpr DWORD CALLTYPE_TOPLEVEL_CALLPENDING = 4;
inline constexpr DWORD CALLTYPE_ASYNC_CALLPENDING = 5;

class IMessageFilter : public IUnknown {
public:
    virtual DWORD HandleInComingCall(DWORD dwCallType, HTASK htaskCaller, DWORD dwTickCount,
                                     LPINTERFACEINFO lpInterfaceInfo) = 0;
    // The delay in ms before the call is tried again (0-99: at once), or (DWORD)-1 to cancel it.
    virtual DWORD RetryRejectedCall(HTASK htaskCallee, DWORD dwTickCount, DWORD dwRejectType) = 0;
    virtual DWORD MessagePending(HTASK htaskCallee, DWORD dwTickCount, DWORD dwPendingType) = 0;
};
using LPMESSAGEFILTER = IMessageFilter*;
VODID_INTERFACE_IID(IMessageFilter, IID_IMessageFilter)

// Replaces the calling thread's filter; *lplpMessageFilter (optional) receives the previous one with its
// reference. S_OK; CO_E_NOT_SUPPORTED in the multithreaded apartment.
HRESULT CoRegisterMessageFilter(LPMESSAGEFILTER lpMessageFilter, LPMESSAGEFILTER* lplpMessageFilter);

namespace vodid::com {
// The calling thread's registered filter with a reference for the caller, or null.
IMessageFilter* current_message_filter();
// What a caller does when the callee answered SERVERCALL_RETRYLATER or SERVERCALL_REJECTED: asks the
// thread's filter; without a filter a rejected call is cancelled and a retry-later call is retried after
// a short delay until `elapsedMs` exceeds 60 s. Returns the delay in ms, or (DWORD)-1 to give up.
DWORD retry_decision(DWORD elapsedMs, DWORD rejectType);
} // namespace vodid::com

// The framework's message filter object (one per thread, registered with Register).
class COleMessageFilter : public IMessageFilter {
public:
    COleMessageFilter();
    virtual ~COleMessageFilter();
    COleMessageFilter(const COleMessageFilter&) = delete;
    COleMessageFilter& operator=(const COleMessageFilter&) = delete;

    BOOL Register(); // registers this filter for the calling thread
    void Revoke();   // puts the previous filter back
    void EnableBusyDialog(BOOL bEnable = TRUE) { m_bEnableBusy = bEnable; }
    void EnableNotRespondingDialog(BOOL bEnable = TRUE) { m_bEnableNotResponding = bEnable; }
    // The retry reply for calls answered "retry later": a delay in ms, or 0xFFFFFFFF to retry at once,
    // again and again, without a time limit. Rejected calls are always cancelled.
    void SetRetryReply(DWORD nRetryReply = 0) { m_nRetryReply = nRetryReply; }
    void SetMessagePendingDelay(DWORD nTimeout = 5000) { m_nTimeout = nTimeout; }

    // IMessageFilter. The object is owned by its creator; the reference count only guards its use.
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    DWORD HandleInComingCall(DWORD, HTASK, DWORD, LPINTERFACEINFO) override { return SERVERCALL_ISHANDLED; }
    DWORD RetryRejectedCall(HTASK, DWORD dwTickCount, DWORD dwRejectType) override;
    DWORD MessagePending(HTASK, DWORD, DWORD) override { return PENDINGMSG_WAITDEFPROCESS; }

    BOOL m_bEnableBusy = TRUE;
    BOOL m_bEnableNotResponding = TRUE;
    DWORD m_nRetryReply = 10000;
    DWORD m_nTimeout = 8000;

private:
    bool m_bRegistered = false;
    IMessageFilter* m_previous = nullptr;
};
