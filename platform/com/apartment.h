// Apartments: CoInitialize / CoInitializeEx / CoUninitialize per thread, the multithreaded apartment and
// single-threaded apartments. A single-threaded apartment (STA) is a thread with a queue of calls made
// into it from other threads; they run when that thread serves its queue: in the built-in loop
// (run_apartment_loop), while it waits in an outgoing call (wait_in_apartment), or from the event loop of
// a user interface that installed its hooks (set_apartment_loop_hooks: platform/ui plugs Qt in there).
#pragma once

#include <functional>
#include <memory>

#include "platform/base/sync.h"
#include "platform/base/win_types.h"

inline constexpr DWORD COINIT_MULTITHREADED = 0x0;
inline constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;
inline constexpr DWORD COINIT_DISABLE_OLE1DDE = 0x4;
inline constexpr DWORD COINIT_SPEED_OVER_MEMORY = 0x8;

// S_OK for the first initialisation of the thread, S_FALSE for a nested one of the same kind,
// RPC_E_CHANGED_MODE when the thread is already in the other kind of apartment (nothing is counted then).
HRESULT CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit);
HRESULT CoInitialize(LPVOID pvReserved); // single-threaded
// Balances one successful CoInitialize(Ex); the last one leaves the apartment. Calls still queued for a
// leaving STA fail with RPC_E_DISCONNECTED.
void CoUninitialize();
HRESULT OleInitialize(LPVOID pvReserved);
void OleUninitialize();

namespace vodid::com {

class Apartment;
using ApartmentPtr = std::shared_ptr<Apartment>;

enum class ApartmentKind { None, SingleThreaded, MultiThreaded };

// The calling thread's apartment (null when COM is not initialised on it).
ApartmentPtr current_apartment();
ApartmentKind apartment_kind(const ApartmentPtr& apt);
bool is_current_apartment(const ApartmentPtr& apt);

// Runs fn in the apartment and returns its result: directly when the caller is in that apartment or the
// apartment is the multithreaded one; otherwise fn is queued for the STA's thread and the caller waits
// (serving its own STA meanwhile, so that calls back into it do not deadlock). RPC_E_DISCONNECTED when the
// STA has been left.
HRESULT call_in_apartment(const ApartmentPtr& apt, std::function<HRESULT()> fn);
// Queues fn for the apartment's thread without waiting (runs it at once for the multithreaded apartment).
// False when the STA has been left.
bool post_to_apartment(const ApartmentPtr& apt, std::function<void()> fn);
// As post_to_apartment, for work that must not be lost (a release): when the STA is left before it ran
// the work, the work runs then, on the leaving thread (the apartment's own).
bool post_to_apartment_or_on_leave(const ApartmentPtr& apt, std::function<void()> fn);

// Hooks of a user-interface event loop for the calling thread's STA.
struct ApartmentLoopHooks {
    // Called from any thread after a call was queued: make the loop call run_apartment_tasks() on the
    // apartment's thread soon (e.g. a queued invocation on that thread's event loop).
    std::function<void()> wake;
    // Optional: a modal wait that keeps the event loop running until done() or the time-out (ms); returns
    // whether done() became true. Without it, wait_in_apartment uses the built-in wait.
    std::function<bool(DWORD timeoutMs, const std::function<bool()>& done)> wait;
};
void set_apartment_loop_hooks(ApartmentLoopHooks hooks);

// Runs the calls queued for the calling thread's STA; returns how many ran.
size_t run_apartment_tasks();
// Waits until done() (checked after every call served and every wake-up) or until the time-out
// (INFINITE: none), serving calls into the calling thread's STA meanwhile. Returns done().
bool wait_in_apartment(const std::function<bool()>& done, DWORD timeoutMs = INFINITE);
// Wakes a thread waiting in wait_in_apartment / run_apartment_loop of that apartment (to re-check).
void wake_apartment(const ApartmentPtr& apt);
// The built-in loop of an STA thread that has no user interface: serves calls until quit_apartment_loop.
void run_apartment_loop();
void quit_apartment_loop(const ApartmentPtr& apt);

} // namespace vodid::com
