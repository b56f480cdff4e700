// RegisterClass and AfxRegisterWndClass over the layer's window classes.
#include "platform/ui/window_class.h"

#include "platform/ui/window_record.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <string>

namespace {
// A system colour travels as its index + 1 cast to a brush handle: 1 to 31 are colours, 0 is no
// brush, anything larger is a real handle.
bool isSysColorIndex(HBRUSH b) {
    auto v = reinterpret_cast<uintptr_t>(b);
    return v > 0 && v <= 31;
}
} // namespace

ATOM RegisterClass(const WNDCLASS* wc) {
    // A resource-style name is a small number in a pointer, so it must be rejected before its
    // first character is read.
    if (!wc || !wc->lpszClassName || IS_INTRESOURCE(wc->lpszClassName) || !*wc->lpszClassName) return 0;
    vodid::ui::WindowClass cls;
    cls.name = wc->lpszClassName;
    cls.proc = wc->lpfnWndProc;
    cls.doubleClicks = (wc->style & CS_DBLCLKS) != 0;
    cls.cursor = wc->hCursor;
    if (isSysColorIndex(wc->hbrBackground))
        cls.background = static_cast<int>(reinterpret_cast<uintptr_t>(wc->hbrBackground));
    else
        cls.backgroundBrush = wc->hbrBackground;
    vodid::ui::registerWindowClass(std::move(cls));
    // The atom only signals success. Classes are looked up by name, so registering a name twice
    // gives two different atoms.
    static std::atomic<ATOM> next{0xC000};
    return next++;
}

BOOL GetClassInfo(HINSTANCE, LPCTSTR className, WNDCLASS* wc) {
    const vodid::ui::WindowClass* c = vodid::ui::findWindowClass(className);
    if (!c || !wc) return FALSE;
    *wc = WNDCLASS{};
    wc->style = c->doubleClicks ? CS_DBLCLKS : 0;
    wc->lpfnWndProc = c->proc;
    wc->hCursor = c->cursor;
    wc->hbrBackground = c->backgroundBrush ? c->backgroundBrush
                                           : reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(c->background));
    // This points into the class entry, which is never removed.
    wc->lpszClassName = c->name.c_str();
    return TRUE;
}

LPCTSTR AfxRegisterWndClass(UINT classStyle, HCURSOR cursor, HBRUSH background, HICON) {
    static std::mutex m;
    // Appending to a deque does not move its elements, so pointers handed out earlier survive.
    static std::deque<std::u16string> names; // the answers stay valid
    std::lock_guard lock(m);
    // Equal properties give an equal name: style 8, no cursor and background 6 make "Afx:8:0:6",
    // registered once.
    std::string n = "Afx:" + std::to_string(classStyle) + ":" +
                    std::to_string(reinterpret_cast<uintptr_t>(cursor)) + ":" +
                    std::to_string(reinterpret_cast<uintptr_t>(background));
    std::u16string name(n.begin(), n.end());
    for (auto& existing : names)
        if (existing == name) return existing.c_str();
    WNDCLASS wc{};
    wc.style = classStyle;
    wc.hCursor = cursor;
    wc.hbrBackground = background;
    wc.lpszClassName = name.c_str();
    RegisterClass(&wc);
    names.push_back(name);
    return names.back().c_str();
}
