#include "platform/com/apartment.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace vodid::com {

class Apartment {
public:
    explicit Apartment(ApartmentKind k) : kind(k) {
        if (k == ApartmentKind::SingleThreaded) eventFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    }
    ~Apartment() {
        if (eventFd >= 0) close(eventFd);
    }
    Apartment(const Apartment&) = delete;
    Apartment& operator=(const Apartment&) = delete;

    // Sources a thread of the apartment watches at most in one wait.
    static constexpr size_t kMaxSources = 8;

    struct Task {
        std::function<void()> run;
        std::function<void()> cancel;
    };

    const ApartmentKind kind;
    std::mutex lock;
    std::condition_variable cv;
    std::deque<Task> tasks;
    bool alive = true;
    bool quit = false;
    uint64_t wakeups = 0;
    ApartmentLoopHooks hooks;
    // The thread sleeps in poll() on its sources and eventFd (a wake-up then also writes eventFd).
    bool polling = false;
    int eventFd = -1;
    std::vector<std::weak_ptr<ApartmentSource>> sources;

    // Under lock: the sleeping thread is told of a wake-up.
    void signal_locked() {
        if (polling) {
            const uint64_t one = 1;
            [[maybe_unused]] ssize_t n = write(eventFd, &one, sizeof one);
        }
    }

    bool post(Task t) {
        std::function<void()> wake;
        {
            std::lock_guard g(lock);
            if (!alive) return false;
            tasks.push_back(std::move(t));
            ++wakeups;
            signal_locked();
            wake = hooks.wake;
        }
        cv.notify_all();
        if (wake) wake();
        return true;
    }
    void poke() {
        std::function<void()> wake;
        {
            std::lock_guard g(lock);
            ++wakeups;
            signal_locked();
            wake = hooks.wake;
        }
        cv.notify_all();
        if (wake) wake();
    }
};

namespace {

void leave(ApartmentPtr a);

struct ThreadState {
    ApartmentPtr apt;
    int count = 0;
    // A thread that ends without CoUninitialize leaves its apartment all the same, so that callers
    // waiting on calls queued for it are answered.
    ~ThreadState() {
        if (apt) leave(std::move(apt));
    }
};
thread_local ThreadState t_state;

// The process's one multithreaded apartment lives as long as the process: threads of the call layer
// can still join it while the process exits, after static objects are gone.
ApartmentPtr multithreaded() {
    static const ApartmentPtr* mta =
        new ApartmentPtr(std::make_shared<Apartment>(ApartmentKind::MultiThreaded));
    return *mta;
}

size_t run_tasks(Apartment& a) {
    size_t n = 0;
    for (;;) {
        Apartment::Task t;
        {
            std::lock_guard g(a.lock);
            if (a.tasks.empty()) return n;
            t = std::move(a.tasks.front());
            a.tasks.pop_front();
        }
        t.run();
        ++n;
    }
}

void leave(ApartmentPtr a) {
    if (!a || a->kind != ApartmentKind::SingleThreaded) return;
    std::deque<Apartment::Task> left;
    {
        std::lock_guard g(a->lock);
        a->alive = false;
        left.swap(a->tasks);
        a->hooks = {};
        a->sources.clear();
    }
    for (Apartment::Task& t : left)
        if (t.cancel) t.cancel();
}

} // namespace

ApartmentPtr current_apartment() {
    return t_state.apt;
}
ApartmentKind apartment_kind(const ApartmentPtr& apt) {
    return apt ? apt->kind : ApartmentKind::None;
}
bool is_current_apartment(const ApartmentPtr& apt) {
    return apt && apt == t_state.apt;
}

bool post_to_apartment(const ApartmentPtr& apt, std::function<void()> fn) {
    if (!apt || apt->kind == ApartmentKind::MultiThreaded) {
        fn();
        return true;
    }
    return apt->post({std::move(fn), {}});
}

bool post_to_apartment_or_on_leave(const ApartmentPtr& apt, std::function<void()> fn) {
    if (!apt || apt->kind == ApartmentKind::MultiThreaded) {
        fn();
        return true;
    }
    // Exactly one of run and cancel is called.
    auto work = std::make_shared<std::function<void()>>(std::move(fn));
    return apt->post({[work] { (*work)(); }, [work] { (*work)(); }});
}

HRESULT call_in_apartment(const ApartmentPtr& apt, std::function<HRESULT()> fn) {
    if (!apt || apt->kind == ApartmentKind::MultiThreaded || apt == t_state.apt) return fn();
    struct Done {
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        HRESULT hr = E_UNEXPECTED;
    };
    auto d = std::make_shared<Done>();
    ApartmentPtr caller = t_state.apt;
    const bool callerIsSta = caller && caller->kind == ApartmentKind::SingleThreaded;
    auto finish = [d, caller, callerIsSta](HRESULT hr) {
        {
            std::lock_guard g(d->m);
            d->hr = hr;
            d->done = true;
        }
        d->cv.notify_all();
        if (callerIsSta) caller->poke();
    };
    Apartment::Task task{[fn = std::move(fn), finish] { finish(fn()); },
                         [finish] { finish(RPC_E_DISCONNECTED); }};
    if (!apt->post(std::move(task))) return RPC_E_DISCONNECTED;
    auto isDone = [d] {
        std::lock_guard g(d->m);
        return d->done;
    };
    if (callerIsSta) {
        wait_in_apartment(isDone, INFINITE);
    } else {
        std::unique_lock g(d->m);
        d->cv.wait(g, [&] { return d->done; });
    }
    std::lock_guard g(d->m);
    return d->hr;
}

void watch_in_apartment(const ApartmentPtr& apt, const std::shared_ptr<ApartmentSource>& src) {
    if (!apt || apt->kind != ApartmentKind::SingleThreaded || !src || apt->eventFd < 0) return;
    std::vector<std::shared_ptr<ApartmentSource>> gone; // let go outside the lock
    std::lock_guard g(apt->lock);
    if (!apt->alive) return;
    auto& list = apt->sources;
    std::erase_if(list, [&](const std::weak_ptr<ApartmentSource>& w) {
        auto s = w.lock();
        if (s && !s->ended()) return false;
        if (s) gone.push_back(std::move(s));
        return true;
    });
    for (const auto& w : list)
        if (!w.owner_before(src) && !src.owner_before(w)) return;
    if (list.size() == Apartment::kMaxSources) list.erase(list.begin());
    list.push_back(src);
}

namespace {

// One sleep of the built-in wait on the sources it can watch (begun among them) and the apartment's
// wake-ups: false when no source could be watched (the caller sleeps on the condition variable instead).
// Every watch has ended when it returns; work the sources brought runs then.
bool sleep_watching(Apartment& a, uint64_t seen, int timeoutMs, ApartmentSource* begun) {
    std::vector<std::shared_ptr<ApartmentSource>> srcs, gone; // gone: let go outside the lock
    bool woke;
    {
        std::lock_guard g(a.lock);
        woke = a.wakeups != seen || !a.tasks.empty();
        if (!woke) {
            std::erase_if(a.sources, [&](const std::weak_ptr<ApartmentSource>& w) {
                auto s = w.lock();
                if (s && !s->ended()) {
                    srcs.push_back(std::move(s));
                    return false;
                }
                if (s) gone.push_back(std::move(s));
                return true;
            });
        }
    }
    gone.clear();
    if (woke) {
        if (begun) begun->end_watch(false); // brings nothing: it was not read
        return true;
    }
    pollfd fds[Apartment::kMaxSources + 2];
    ApartmentSource* watched[Apartment::kMaxSources + 1];
    nfds_t n = 0;
    if (begun) {
        const int fd = begun->begin_watch();
        if (fd >= 0) {
            watched[n] = begun;
            fds[n++] = {fd, POLLIN, 0};
        }
    }
    for (auto& s : srcs) {
        const int fd = s.get() == begun ? -1 : s->begin_watch();
        if (fd < 0) {
            s.reset(); // not watched: not held while this thread sleeps
            continue;
        }
        watched[n] = s.get();
        fds[n++] = {fd, POLLIN, 0};
    }
    if (n == 0) return false;
    fds[n] = {a.eventFd, POLLIN, 0};
    bool sleep;
    {
        std::lock_guard g(a.lock);
        sleep = a.wakeups == seen && a.tasks.empty();
        a.polling = sleep;
    }
    if (sleep) {
        while (poll(fds, n + 1, timeoutMs) < 0 && errno == EINTR) {
        }
        std::lock_guard g(a.lock);
        a.polling = false;
        if (fds[n].revents & POLLIN) {
            // A wake-up written after poll() returned stays for the next sleep, which then just re-checks.
            uint64_t count;
            [[maybe_unused]] ssize_t r = read(a.eventFd, &count, sizeof count);
        }
    }
    std::vector<std::function<void()>> work;
    for (nfds_t i = 0; i < n; ++i) {
        const bool readable = sleep && (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
        if (auto w = watched[i]->end_watch(readable)) work.push_back(std::move(w));
    }
    srcs.clear(); // a connection that ended may go now
    for (auto& w : work)
        w();
    return true;
}

} // namespace

void set_apartment_loop_hooks(ApartmentLoopHooks hooks) {
    ApartmentPtr a = t_state.apt;
    if (!a || a->kind != ApartmentKind::SingleThreaded) return;
    std::lock_guard g(a->lock);
    a->hooks = std::move(hooks);
}

size_t run_apartment_tasks() {
    ApartmentPtr a = t_state.apt;
    if (!a || a->kind != ApartmentKind::SingleThreaded) return 0;
    return run_tasks(*a);
}

bool wait_in_apartment(const std::function<bool()>& done, DWORD timeoutMs, ApartmentSource* begun) {
    ApartmentPtr a = t_state.apt;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    if (begun && (!a || a->kind != ApartmentKind::SingleThreaded)) {
        begun->end_watch(false); // only the built-in wait of an STA watches
        begun = nullptr;
    }
    if (!a || a->kind != ApartmentKind::SingleThreaded) {
        // Nothing to serve: poll with short sleeps (the callers that get here wait on their own events).
        while (!done()) {
            if (timeoutMs != INFINITE && std::chrono::steady_clock::now() >= deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    std::function<bool(DWORD, const std::function<bool()>&)> hookWait;
    {
        std::lock_guard g(a->lock);
        hookWait = a->hooks.wait;
    }
    if (hookWait) {
        if (begun) begun->end_watch(false);
        return hookWait(timeoutMs, done);
    }
    auto msLeft = [&]() -> int {
        if (timeoutMs == INFINITE) return -1;
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        return static_cast<int>(std::clamp<int64_t>(left, 0, INT32_MAX));
    };
    for (;;) {
        if (begun) {
            // The watch begun by the caller ends in the first sleep, before anything queued runs.
            uint64_t seen;
            {
                std::lock_guard g(a->lock);
                seen = a->wakeups;
            }
            ApartmentSource* first = std::exchange(begun, nullptr);
            if (done()) {
                first->end_watch(false);
                return true;
            }
            if (!sleep_watching(*a, seen, msLeft(), first)) first->end_watch(false);
            continue;
        }
        run_tasks(*a);
        uint64_t seen;
        {
            std::lock_guard g(a->lock);
            seen = a->wakeups; // read before done(): a wake-up after this point is not lost
        }
        if (done()) return true;
        if (sleep_watching(*a, seen, msLeft(), nullptr)) {
            if (timeoutMs != INFINITE && std::chrono::steady_clock::now() >= deadline) {
                run_tasks(*a);
                return done();
            }
            continue;
        }
        std::unique_lock g(a->lock);
        auto woke = [&] { return a->wakeups != seen || !a->tasks.empty(); };
        if (timeoutMs == INFINITE) {
            a->cv.wait(g, woke);
        } else if (!a->cv.wait_until(g, deadline, woke)) {
            g.unlock();
            run_tasks(*a);
            return done();
        }
    }
}

void wake_apartment(const ApartmentPtr& apt) {
    if (apt) apt->poke();
}

void run_apartment_loop() {
    ApartmentPtr a = t_state.apt;
    if (!a || a->kind != ApartmentKind::SingleThreaded) return;
    {
        std::lock_guard g(a->lock);
        a->quit = false;
    }
    wait_in_apartment([a] {
        std::lock_guard g(a->lock);
        return a->quit;
    });
}

void quit_apartment_loop(const ApartmentPtr& apt) {
    if (!apt) return;
    {
        std::lock_guard g(apt->lock);
        apt->quit = true;
    }
    apt->poke();
}

} // namespace vodid::com

using vodid::com::Apartment;
using vodid::com::ApartmentKind;

HRESULT CoInitializeEx(LPVOID, DWORD dwCoInit) {
    auto& st = vodid::com::t_state;
    const ApartmentKind want =
        (dwCoInit & COINIT_APARTMENTTHREADED) ? ApartmentKind::SingleThreaded : ApartmentKind::MultiThreaded;
    if (st.count > 0) {
        if (st.apt->kind != want) return RPC_E_CHANGED_MODE;
        ++st.count;
        return S_FALSE;
    }
    st.apt = want == ApartmentKind::SingleThreaded
                 ? std::make_shared<Apartment>(ApartmentKind::SingleThreaded)
                 : vodid::com::multithreaded();
    st.count = 1;
    return S_OK;
}

HRESULT CoInitialize(LPVOID p) {
    return CoInitializeEx(p, COINIT_APARTMENTTHREADED);
}

void CoUninitialize() {
    auto& st = vodid::com::t_state;
    if (st.count <= 0) return;
    if (--st.count > 0) return;
    vodid::com::ApartmentPtr a = std::move(st.apt);
    st.apt.reset();
    vodid::com::leave(std::move(a));
}

HRESULT OleInitialize(LPVOID p) {
    return CoInitializeEx(p, COINIT_APARTMENTTHREADED);
}
void OleUninitialize() {
    CoUninitialize();
}
