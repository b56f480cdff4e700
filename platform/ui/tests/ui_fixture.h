// Shared helpers of the window-layer tests.
#pragma once

#include "platform/gdi/gui_app.h"
#include "platform/ui/messages.h"
#include "platform/ui/wnd.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace uitest {

inline void ensureApp() {
    vodid::gdi::ensureGuiApp();
}

// Runs the event loop until done() or the time-out (ms); answers done().
inline bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 3000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

inline void pumpFor(int ms) {
    pumpUntil([] { return false; }, ms);
}

struct Seen {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};

// A plain window that records the messages it gets.
class RecordingWnd : public CWnd {
public:
    std::vector<Seen> seen;
    std::vector<UINT> watch; // empty: everything

    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (watch.empty() || std::find(watch.begin(), watch.end(), msg) != watch.end())
            seen.push_back({msg, wParam, lParam});
        return CWnd::WindowProc(msg, wParam, lParam);
    }

    BOOL createTop(int w = 200, int h = 150) {
        return CreateEx(0, nullptr, u"test", WS_POPUP | WS_VISIBLE, 50, 50, w, h, nullptr, nullptr);
    }

    std::vector<Seen> of(UINT msg) const {
        std::vector<Seen> out;
        for (auto& s : seen)
            if (s.msg == msg) out.push_back(s);
        return out;
    }
};

} // namespace uitest
