#include "platform/ui/monitor.h"

#include "platform/ui/window_record.h"

#include <QGuiApplication>
#include <QScreen>

namespace vodid::ui {
// A handle is the screen's position in the application's list, plus one.
struct MonitorData {};
} // namespace vodid::ui

using namespace vodid::ui;

namespace {
HMONITOR handleOf(QScreen* screen) {
    const auto screens = QGuiApplication::screens();
    const auto i = screens.indexOf(screen);
    return i < 0 ? nullptr : reinterpret_cast<HMONITOR>(static_cast<uintptr_t>(i + 1));
}
QScreen* screenOf(HMONITOR m) {
    const auto screens = QGuiApplication::screens();
    const auto i = static_cast<qsizetype>(reinterpret_cast<uintptr_t>(m)) - 1;
    return i >= 0 && i < screens.size() ? screens[i] : nullptr;
}
HMONITOR fallback(QPoint pt, DWORD flags) {
    if (flags == MONITOR_DEFAULTTOPRIMARY) return handleOf(QGuiApplication::primaryScreen());
    if (flags != MONITOR_DEFAULTTONEAREST) return nullptr;
    QScreen* best = nullptr;
    qint64 bestDistance = 0;
    for (QScreen* s : QGuiApplication::screens()) {
        const QRect g = s->geometry();
        const qint64 dx = pt.x() < g.left() ? g.left() - pt.x() : pt.x() > g.right() ? pt.x() - g.right() : 0;
        const qint64 dy = pt.y() < g.top() ? g.top() - pt.y() : pt.y() > g.bottom() ? pt.y() - g.bottom() : 0;
        const qint64 d = dx * dx + dy * dy;
        if (!best || d < bestDistance) best = s, bestDistance = d;
    }
    return handleOf(best);
}
} // namespace

HMONITOR MonitorFromPoint(POINT pt, DWORD flags) {
    if (!QGuiApplication::instance()) return nullptr;
    const QPoint p(pt.x, pt.y);
    for (QScreen* s : QGuiApplication::screens())
        if (s->geometry().contains(p)) return handleOf(s);
    return fallback(p, flags);
}

HMONITOR MonitorFromWindow(HWND h, DWORD flags) {
    RECT r{0, 0, 0, 0};
    if (!::GetWindowRect(h, &r))
        return flags == MONITOR_DEFAULTTONULL ? nullptr : MonitorFromPoint({0, 0}, flags);
    return MonitorFromPoint(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}, flags);
}

BOOL GetMonitorInfo(HMONITOR monitor, MONITORINFO* info) {
    QScreen* s = screenOf(monitor);
    if (!s || !info) return FALSE;
    info->rcMonitor = toRECT(s->geometry());
    info->rcWork = toRECT(s->availableGeometry());
    info->dwFlags = s == QGuiApplication::primaryScreen() ? MONITORINFOF_PRIMARY : 0;
    return TRUE;
}
