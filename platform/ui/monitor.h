// Monitors: which screen a window or point is on and its rectangles (MonitorFromWindow,
// MonitorFromPoint, GetMonitorInfo).
#pragma once

#include "platform/base/geometry.h"
#include "platform/ui/ui_types.h"

namespace vodid::ui {
struct MonitorData;
}
using HMONITOR = vodid::ui::MonitorData*;

constexpr DWORD MONITOR_DEFAULTTONULL = 0, MONITOR_DEFAULTTOPRIMARY = 1, MONITOR_DEFAULTTONEAREST = 2;
constexpr DWORD MONITORINFOF_PRIMARY = 1;

struct MONITORINFO {
    DWORD cbSize;
    RECT rcMonitor; // the screen, in virtual-screen coordinates
    RECT rcWork;    // without the desktop's panels
    DWORD dwFlags;
};

// The screen that holds most of the window (its centre); the flag says what a window on no screen
// gets. Handles stay valid while the screen is connected.
HMONITOR MonitorFromWindow(HWND h, DWORD flags);
HMONITOR MonitorFromPoint(POINT pt, DWORD flags);
BOOL GetMonitorInfo(HMONITOR monitor, MONITORINFO* info);
#define GetMonitorInfoW GetMonitorInfo
