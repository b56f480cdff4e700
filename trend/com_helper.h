// Clean-up of a failed server's trend items off the control's thread: a short-lived thread in the
// multithreaded apartment unadvises the pen's sink and releases the item, so that a server that no
// longer answers never blocks the control.
#pragma once

#include "platform/com/unknown.h"

class CComHelper {
public:
    // Hands item (the caller's reference, given up with the call) to a clean-up thread that unadvises
    // cookie on the item's connection point for iid and releases it. timeoutMs 0: returns at once;
    // otherwise waits that long for the thread and returns E_ABORT when it has not ended (the thread
    // goes on and frees its own state; no thread is ever terminated). E_POINTER without an item. When
    // the item cannot be handed to another thread, or no thread starts, the item is released at once
    // and the failure returned.
    static HRESULT UnadviseOnThread(CComPtr<IUnknown> item, DWORD cookie, REFIID iid, DWORD timeoutMs);
};
