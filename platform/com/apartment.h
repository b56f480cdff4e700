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

// Something an STA's thread may read itself while it waits in the built-in wait (a connection's socket),
// so that what arrives for the apartment needs no other thread to hand it over.
class ApartmentSource {
public:
    virtual ~ApartmentSource() = default;
    // Called on the apartment's thread before it sleeps: the descriptor to wait on for reading, or -1
    // when the source cannot be watched now (another thread reads it).
    virtual int begin_watch() = 0;
    // Ends a watch that begin_watch started; readable: the descriptor woke the wait. Returns work for the
    // apartment that arrived (run on its thread once every watch has ended), or an empty function.
    virtual std::function<void()> end_watch(bool readable) = 0;
    // True once the source will never be watched again (it drops out of the apartment's list).
    virtual bool ended() const { return false; }
};
// Adds src to the sources the STA's built-in wait watches (once; a source that is gone or has ended drops
// out). At most a few are watched, the newest; nothing happens for the multithreaded apartment.
void watch_in_apartment(const ApartmentPtr& apt, const std::shared_ptr<ApartmentSource>& src);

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
// (INFINITE: none), serving calls into the calling thread's STA meanwhile (and, in the built-in wait,
// reading the sources it watches). Returns done().
// begun: a source whose watch the caller began already (its begin_watch gives the same descriptor
// again); the first sleep watches it, and it is ended before anything queued runs.
bool wait_in_apartment(const std::function<bool()>& done, DWORD timeoutMs = INFINITE,
                       ApartmentSource* begun = nullptr);
// Wakes a thread waiting in wait_in_apartment / run_apartment_loop of that apartment (to re-check).
void wake_apartment(const ApartmentPtr& apt);
// The built-in loop of an STA thread that has no user interface: serves calls until quit_apartment_loop.
void run_apartment_loop();
void quit_apartment_loop(const ApartmentPtr& apt);

} // namespace vodid::com
