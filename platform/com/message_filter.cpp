/*
 * Keeps one message filter per thread and decides how long a caller waits before it repeats a call
 * that was turned away. CoRegisterMessageFilter swaps the thread's slot and passes the displaced
 * filter's reference to the caller or releases it. retry_decision asks the filter in the slot, or
 * applies fixed rules when there is none. COleMessageFilter puts itself into that slot and later
 * restores what it displaced, so Register and Revoke must run on the same thread.
 */
#include "platform/com/message_filter.h"

#include "platform/com/apartment.h"

namespace {
struct ThreadFilter {
    IMessageFilter* filter = nullptr;
    ~ThreadFilter() {
        if (filter) filter->Release();
    }
};
thread_local ThreadFilter t_filter;
constexpr HRESULT CO_E_NOT_SUPPORTED = static_cast<HRESULT>(0x80004021);
} // namespace

HRESULT CoRegisterMessageFilter(LPMESSAGEFILTER filter, LPMESSAGEFILTER* previous) {
    if (vodid::com::apartment_kind(vodid::com::current_apartment()) ==
        vodid::com::ApartmentKind::MultiThreaded) {
        if (previous) *previous = nullptr;
        return CO_E_NOT_SUPPORTED;
    }
    // Taken before the old filter is released, so that registering the same one again cannot
    // destroy it.
    if (filter) filter->AddRef();
    IMessageFilter* old = t_filter.filter;
    t_filter.filter = filter;
    if (previous)
        *previous = old;
    else if (old)
        old->Release();
    return S_OK;
}

namespace vodid::com {

IMessageFilter* current_message_filter() {
    if (t_filter.filter) t_filter.filter->AddRef();
    return t_filter.filter;
}

DWORD retry_decision(DWORD elapsedMs, DWORD rejectType) {
    if (IMessageFilter* f = current_message_filter()) {
        DWORD r = f->RetryRejectedCall(nullptr, elapsedMs, rejectType);
        f->Release();
        return r;
    }
    // At exactly 60000 ms a retry-later call is still repeated after 100 ms; at 60001 it is given
    // up.
    if (rejectType == SERVERCALL_REJECTED || elapsedMs > 60000) return static_cast<DWORD>(-1);
    return 100;
}

} // namespace vodid::com

COleMessageFilter::COleMessageFilter() = default;

COleMessageFilter::~COleMessageFilter() {
    Revoke();
}

BOOL COleMessageFilter::Register() {
    if (m_bRegistered) return TRUE;
    if (FAILED(CoRegisterMessageFilter(this, &m_previous))) return FALSE;
    m_bRegistered = true;
    return TRUE;
}

void COleMessageFilter::Revoke() {
    if (!m_bRegistered) return;
    IMessageFilter* mine = nullptr;
    CoRegisterMessageFilter(m_previous, &mine);
    // The slot took its own reference on m_previous, so the one kept since Register can go.
    if (m_previous) m_previous->Release();
    m_previous = nullptr;
    if (mine && mine != this) { // another filter was registered after this one: keep it
        CoRegisterMessageFilter(mine, nullptr);
    }
    if (mine) mine->Release();
    m_bRegistered = false;
}

HRESULT COleMessageFilter::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IMessageFilter)) {
        *ppv = static_cast<IMessageFilter*>(this);
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

DWORD COleMessageFilter::RetryRejectedCall(HTASK, DWORD dwTickCount, DWORD dwRejectType) {
    if (dwRejectType == SERVERCALL_REJECTED) return static_cast<DWORD>(-1); // cancel
    // The reply 0xFFFFFFFF has the same bits as the cancel value, so it is turned into 0 instead
    // of being returned.
    if (m_nRetryReply == 0xFFFFFFFFu) return 0;                             // at once, without a limit
    // Without the busy dialog the retry reply applies until the message-pending delay has passed.
    if (!m_bEnableBusy || dwTickCount < m_nTimeout) return m_nRetryReply;
    return static_cast<DWORD>(-1);
}
