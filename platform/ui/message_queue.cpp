// The posted-message queue of the user-interface thread over the Qt event loop.
//
// Input, paint and timer events arrive through Qt and are handed to window procedures at once; posted
// messages wait in this queue. Each post also queues a Qt event that delivers one posted message when
// the Qt loop gets to it, unless a GetMessage / PeekMessage of this layer is reading the queue itself.
#include "platform/com/apartment.h"
#include "platform/gdi/gui_app.h"
#include "platform/ui/window_record.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QTimer>

#include <algorithm>
#include <deque>
#include <mutex>

namespace vodid::ui {

namespace {

const QEvent::Type kDeliverOne = static_cast<QEvent::Type>(QEvent::User + 0x5A1);
const QEvent::Type kApartmentTasks = static_cast<QEvent::Type>(QEvent::User + 0x5A2);

std::mutex g_queueMutex;
std::deque<MSG>& queue() {
    static auto* q = new std::deque<MSG>;
    return *q;
}
bool g_quit = false;
int g_quitCode = 0;
int g_readers = 0;   // GetMessage / PeekMessage waiting in the Qt loop (user-interface thread)
int g_loopDepth = 0; // runMessageLoop nesting
thread_local int t_inSend = 0;

void deliverOne();

class QueueObject final : public QObject {
public:
    bool event(QEvent* e) override {
        if (e->type() == kDeliverOne) {
            deliverOne();
            return true;
        }
        if (e->type() == kApartmentTasks) {
            vodid::com::run_apartment_tasks();
            return true;
        }
        return QObject::event(e);
    }
};

QueueObject* queueObject() {
    static QueueObject* obj = [] {
        vodid::gdi::ensureGuiApp();
        auto* o = new QueueObject;
        if (o->thread() != QCoreApplication::instance()->thread())
            o->moveToThread(QCoreApplication::instance()->thread());
        return o;
    }();
    return obj;
}

void wake() {
    QCoreApplication::postEvent(queueObject(), new QEvent(kDeliverOne));
}

bool matches(const MSG& m, HWND h, UINT lo, UINT hi) {
    if (h == reinterpret_cast<HWND>(-1)) {
        if (m.hwnd) return false;
    } else if (h && m.hwnd != h && !IsChild(h, m.hwnd)) {
        return false;
    }
    if (lo == 0 && hi == 0) return true;
    return m.message >= lo && m.message <= hi;
}

// Looks at the queue; true with *out set when a message in the filter (or the quit request) waits.
bool take(MSG* out, HWND h, UINT lo, UINT hi, bool remove) {
    std::lock_guard lock(g_queueMutex);
    for (auto it = queue().begin(); it != queue().end(); ++it) {
        if (!matches(*it, h, lo, hi)) continue;
        if (out) *out = *it;
        if (remove) queue().erase(it);
        return true;
    }
    if (g_quit) {
        if (out) *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(g_quitCode), 0, GetTickCount(), {0, 0}};
        if (remove) g_quit = false;
        return true;
    }
    return false;
}

void deliverOne() {
    if (g_readers > 0) return; // the reader takes it
    MSG m;
    if (!take(&m, nullptr, 0, 0, true)) return;
    if (m.message == WM_QUIT) {
        if (g_loopDepth == 0) QCoreApplication::exit(static_cast<int>(m.wParam));
        {
            std::lock_guard lock(g_queueMutex);
            g_quit = true; // a message loop further out still sees it
            g_quitCode = static_cast<int>(m.wParam);
        }
        return;
    }
    DispatchMessage(&m);
}

// A reader skips the queued deliveries it sees; when it stops reading with messages still waiting
// (outside its filter, or not taken), one delivery is queued again so that none is stranded.
struct ReaderScope {
    ReaderScope() { ++g_readers; }
    ~ReaderScope() {
        if (--g_readers > 0) return;
        bool waiting;
        {
            std::lock_guard lock(g_queueMutex);
            waiting = !queue().empty();
        }
        if (waiting) wake();
    }
};

} // namespace

// While a window procedure runs, queued deliveries work again (its nested loops are not readers).
ReaderSuspend::ReaderSuspend() : saved(g_readers) {
    g_readers = 0;
}
ReaderSuspend::~ReaderSuspend() {
    g_readers = saved;
}

int runMessageLoop() {
    ++g_loopDepth;
    MSG m;
    BOOL r;
    while ((r = GetMessage(&m, nullptr, 0, 0)) != 0 && r != -1) {
        TranslateMessage(&m);
        DispatchMessage(&m);
    }
    --g_loopDepth;
    return static_cast<int>(m.wParam);
}

void pumpPendingMessages() {
    vodid::gdi::ensureGuiApp();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    size_t n;
    {
        std::lock_guard lock(g_queueMutex);
        n = queue().size();
    }
    MSG m;
    for (size_t i = 0; i < n; ++i) {
        {
            std::lock_guard lock(g_queueMutex);
            if (queue().empty()) break;
            m = queue().front();
            queue().pop_front();
        }
        DispatchMessage(&m);
    }
}

void installApartmentLoopHooks() {
    queueObject();
    vodid::com::ApartmentLoopHooks hooks;
    hooks.wake = [] { QCoreApplication::postEvent(queueObject(), new QEvent(kApartmentTasks)); };
    // An outgoing call waits with the event loop running, as a modal loop does: calls into this
    // apartment, window messages, paint and input go on meanwhile.
    hooks.wait = [](DWORD timeoutMs, const std::function<bool()>& done) {
        QElapsedTimer clock;
        clock.start();
        QTimer timer;
        timer.setSingleShot(true);
        while (!done()) {
            if (timeoutMs != INFINITE) {
                qint64 left = static_cast<qint64>(timeoutMs) - clock.elapsed();
                if (left <= 0) return done();
                timer.start(static_cast<int>(std::min<qint64>(left, INT32_MAX)));
            }
            vodid::com::run_apartment_tasks();
            if (done()) return true;
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
        }
        return true;
    };
    vodid::com::set_apartment_loop_hooks(std::move(hooks));
}

} // namespace vodid::ui

using namespace vodid::ui;

LRESULT SendMessage(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!isLive(h)) return 0;
    if (onUiThread()) return dispatch(h, msg, wParam, lParam);
    LRESULT r = 0;
    QMetaObject::invokeMethod(
        queueObject(),
        [&] {
            ++t_inSend;
            r = dispatch(h, msg, wParam, lParam);
            --t_inSend;
        },
        Qt::BlockingQueuedConnection);
    return r;
}

BOOL InSendMessage() {
    return t_inSend > 0 ? TRUE : FALSE;
}

BOOL PostMessage(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (h && !isLive(h)) return FALSE;
    queueObject();
    POINT pt{0, 0};
    {
        std::lock_guard lock(g_queueMutex);
        queue().push_back(MSG{h, msg, wParam, lParam, GetTickCount(), pt});
    }
    wake();
    return TRUE;
}

BOOL PeekMessage(LPMSG msg, HWND h, UINT lo, UINT hi, UINT flags) {
    if (!onUiThread()) return FALSE;
    {
        ReaderScope reading;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    MSG m;
    if (!take(&m, h, lo, hi, (flags & PM_REMOVE) != 0)) return FALSE;
    if (msg) *msg = m;
    return TRUE;
}

BOOL GetMessage(LPMSG msg, HWND h, UINT lo, UINT hi) {
    if (!msg) return -1;
    vodid::gdi::ensureGuiApp();
    if (!onUiThread()) return -1;
    if (h && h != reinterpret_cast<HWND>(-1) && !isLive(h)) return -1;
    queueObject();
    for (;;) {
        if (take(msg, h, lo, hi, true)) return msg->message == WM_QUIT ? FALSE : TRUE;
        ReaderScope reading;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
    }
}

BOOL TranslateMessage(const MSG* msg) {
    return msg && (msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN) ? TRUE : FALSE;
}

LRESULT DispatchMessage(const MSG* msg) {
    if (!msg || !msg->hwnd) return 0; // thread messages have no window procedure
    if (msg->message == WM_TIMER && msg->lParam) {
        auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
        proc(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
        return 0;
    }
    return dispatch(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

void PostQuitMessage(int exitCode) {
    queueObject();
    {
        std::lock_guard lock(g_queueMutex);
        g_quit = true;
        g_quitCode = exitCode;
    }
    wake();
}

DWORD GetMessageTime() {
    auto& s = messageStack();
    return s.empty() ? GetTickCount() : s.back().time;
}

DWORD GetMessagePos() {
    auto& s = messageStack();
    POINT p{0, 0};
    if (s.empty())
        GetCursorPos(&p);
    else
        p = s.back().pt;
    return static_cast<DWORD>(MAKELONG(static_cast<WORD>(p.x), static_cast<WORD>(p.y)));
}
