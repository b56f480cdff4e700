/*
 * Hands out device contexts that draw on a window's surface and takes them back. BeginPaint and
 * GetDC both obtain theirs from surfaceDC, which notes the DC's window in a shared map; EndPaint
 * and ReleaseDC find the window through that map, free the DC and may request a repaint. The CDC
 * classes pair the two halves in constructor and destructor.
 */
#include "platform/ui/paint_dc.h"

#include "platform/ui/window_record.h"

#include <mutex>
#include <unordered_map>

using namespace vodid::ui;

namespace {
// Window DCs and the window whose surface they draw on.
std::unordered_map<HDC, HWND>& windowDCs() {
    static auto* m = new std::unordered_map<HDC, HWND>;
    return *m;
}

HDC surfaceDC(HWND h) {
    if (!isLive(h) || !h->widget) return nullptr;
    h->ensureSurface();
    HDC dc = vodid::gdi::createDeviceDC(&h->surface);
    if (!dc) return nullptr;
    if (h->font) ::SelectObject(dc, h->font);
    ++h->liveDCs;
    windowDCs()[dc] = h;
    return dc;
}

void releaseSurfaceDC(HWND h, HDC dc, const QRect& changed) {
    // Dropped and deleted before the live check, so a DC that outlasts its window is still freed.
    windowDCs().erase(dc);
    ::DeleteDC(dc);
    if (!isLive(h)) return;
    if (h->liveDCs > 0) --h->liveDCs;
    // Outside the widget's own paint event the new pixels need a repaint to show.
    if (h->widget && !h->inPaintEvent) h->widget->update(changed);
}
} // namespace

HDC BeginPaint(HWND h, LPPAINTSTRUCT ps) {
    if (!ps) return nullptr;
    *ps = PAINTSTRUCT{};
    HDC dc = surfaceDC(h);
    if (!dc) return nullptr;
    ps->hdc = dc;
    ++h->paintsBegun;
    QRect bounds = h->invalid.boundingRect();
    ps->rcPaint = bounds.isEmpty() ? RECT{0, 0, 0, 0} : toRECT(bounds);
    if (h->erase) {
        // Cleared before sending, so a BeginPaint inside the handler does not send the message
        // again.
        h->erase = false;
        ps->fErase = SendMessage(h, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? FALSE : TRUE;
    }
    // The erase handler may have destroyed the window; otherwise the whole region is validated,
    // including what that handler invalidated.
    if (isLive(h)) h->invalid = QRegion();
    return dc;
}

BOOL EndPaint(HWND h, const PAINTSTRUCT* ps) {
    if (!ps || !ps->hdc) return FALSE;
    auto it = windowDCs().find(ps->hdc);
    if (it == windowDCs().end()) return FALSE;
    releaseSurfaceDC(it->second, ps->hdc, isLive(h) ? h->clientRect() : QRect());
    return TRUE;
}

HDC GetDC(HWND h) {
    if (!h) return vodid::gdi::createScreenInfoDC();
    return surfaceDC(h);
}

HDC GetWindowDC(HWND h) {
    return GetDC(h);
}

int ReleaseDC(HWND, HDC dc) {
    if (!dc) return 0;
    auto it = windowDCs().find(dc);
    if (it == windowDCs().end()) {
        // A screen DC from GetDC(nullptr).
        ::DeleteDC(dc);
        return 1;
    }
    HWND h = it->second;
    releaseSurfaceDC(h, dc, isLive(h) ? h->clientRect() : QRect());
    return 1;
}

CPaintDC::CPaintDC(CWnd* wnd) : m_hWnd(wnd ? wnd->m_hWnd : nullptr) {
    Attach(BeginPaint(m_hWnd, &m_ps));
}

CPaintDC::~CPaintDC() {
    if (m_hDC) {
        // EndPaint deletes the handle, so the CDC must let go of it first; m_ps still has it.
        Detach();
        EndPaint(m_hWnd, &m_ps);
    }
}

CClientDC::CClientDC(CWnd* wnd) : m_hWnd(wnd ? wnd->m_hWnd : nullptr) {
    Attach(GetDC(m_hWnd));
}

CClientDC::~CClientDC() {
    if (m_hDC) ReleaseDC(m_hWnd, Detach());
}

CWindowDC::CWindowDC(CWnd* wnd) : m_hWnd(wnd ? wnd->m_hWnd : nullptr) {
    Attach(GetWindowDC(m_hWnd));
}

CWindowDC::~CWindowDC() {
    if (m_hDC) ReleaseDC(m_hWnd, Detach());
}
