// Window timers by id over Qt timers: WM_TIMER to the window, or the timer procedure.
#include "platform/gdi/gui_app.h"
#include "platform/ui/window_record.h"

#include <QCoreApplication>
#include <QTimerEvent>

#include <unordered_map>

namespace vodid::ui {

namespace {

// What a Qt timer id stands for; a null hwnd marks a thread timer, found in threadTimers instead
// of the window's own table.
struct Fired {
    HWND hwnd;
    UINT_PTR id;
};

class TimerHost final : public QObject {
public:
    // Keyed by Qt timer id. Each entry pairs with a TimerEntry in the window's timers or in
    // threadTimers, and both must be added and removed together.
    std::unordered_map<int, Fired> active;
    std::unordered_map<UINT_PTR, TimerEntry> threadTimers;
    UINT_PTR nextThreadId = 0x7000;

protected:
    void timerEvent(QTimerEvent* e) override {
        auto it = active.find(e->timerId());
        if (it == active.end()) {
            killTimer(e->timerId());
            return;
        }
        // Copied, since the procedure called below may kill this timer and erase the map entry.
        Fired f = it->second;
        if (!f.hwnd) {
            auto t = threadTimers.find(f.id);
            if (t == threadTimers.end()) return;
            if (t->second.proc)
                t->second.proc(nullptr, WM_TIMER, f.id, GetTickCount());
            else
                PostMessage(nullptr, WM_TIMER, f.id, 0);
            return;
        }
        if (!isLive(f.hwnd)) return;
        auto t = f.hwnd->timers.find(f.id);
        if (t == f.hwnd->timers.end()) return;
        if (t->second.proc)
            t->second.proc(f.hwnd, WM_TIMER, f.id, GetTickCount());
        else
            dispatch(f.hwnd, WM_TIMER, f.id, 0);
    }
};

// Built on first use, once the application object exists, because Qt timers need its event loop.
TimerHost* host() {
    static TimerHost* h = [] {
        vodid::gdi::ensureGuiApp();
        return new TimerHost;
    }();
    return h;
}

// Keeps the interval between 10 ms and the largest int: 0 becomes 10, and 0xFFFFFFFF becomes
// 0x7FFFFFFF instead of turning negative in the cast.
int clampElapse(UINT elapse) {
    if (elapse < 10) return 10;
    if (elapse > 0x7FFFFFFF) return 0x7FFFFFFF;
    return static_cast<int>(elapse);
}

} // namespace

// Stops the window's timers and drops their active entries. The window's table is cleared after
// the loop, as erasing inside it would upset the iteration.
void killAllTimers(HWND h) {
    if (!isLive(h)) return;
    TimerHost* t = host();
    for (auto& [id, e] : h->timers) {
        t->killTimer(e.qtTimer);
        t->active.erase(e.qtTimer);
    }
    h->timers.clear();
}

} // namespace vodid::ui

using namespace vodid::ui;

UINT_PTR SetTimer(HWND h, UINT_PTR id, UINT elapse, TIMERPROC proc) {
    vodid::gdi::ensureGuiApp();
    if (!onUiThread()) return 0;
    TimerHost* t = host();
    if (h) {
        if (!isLive(h)) return 0;
        // Setting an id again replaces its timer, so the old Qt timer must stop before its entry
        // is overwritten.
        KillTimer(h, id);
        int q = t->startTimer(clampElapse(elapse));
        if (q == 0) return 0;
        h->timers[id] = TimerEntry{q, proc, elapse};
        t->active[q] = Fired{h, id};
        return id == 0 ? 1 : id; // a window timer of id 0 still answers non-zero
    }
    // A thread timer keeps the caller's id just when that id is already running; otherwise it gets
    // a fresh one, 0x7001 first.
    if (id == 0 || t->threadTimers.find(id) == t->threadTimers.end())
        id = ++t->nextThreadId;
    else {
        t->killTimer(t->threadTimers[id].qtTimer);
        t->active.erase(t->threadTimers[id].qtTimer);
    }
    int q = t->startTimer(clampElapse(elapse));
    if (q == 0) return 0;
    t->threadTimers[id] = TimerEntry{q, proc, elapse};
    t->active[q] = Fired{nullptr, id};
    return id;
}

// Returns FALSE off the UI thread or for an unknown id. The iterator is erased last because its
// qtTimer is still needed for the two steps before.
BOOL KillTimer(HWND h, UINT_PTR id) {
    if (!onUiThread()) return FALSE;
    TimerHost* t = host();
    if (h) {
        if (!isLive(h)) return FALSE;
        auto it = h->timers.find(id);
        if (it == h->timers.end()) return FALSE;
        t->killTimer(it->second.qtTimer);
        t->active.erase(it->second.qtTimer);
        h->timers.erase(it);
        return TRUE;
    }
    auto it = t->threadTimers.find(id);
    if (it == t->threadTimers.end()) return FALSE;
    t->killTimer(it->second.qtTimer);
    t->active.erase(it->second.qtTimer);
    t->threadTimers.erase(it);
    return TRUE;
}
