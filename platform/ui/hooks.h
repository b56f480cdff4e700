// Thread hooks on the input the layer delivers: WH_KEYBOARD sees every key-down and key-up before
// the window does (the hook chain runs from the hook installed last).
#pragma once

#include "platform/ui/ui_types.h"

namespace vodid::ui {
struct HookData;
} // namespace vodid::ui

using HHOOK = vodid::ui::HookData*;
using HOOKPROC = LRESULT (*)(int code, WPARAM wParam, LPARAM lParam);

constexpr int WH_KEYBOARD = 2;
constexpr int HC_ACTION = 0, HC_NOREMOVE = 3;

// Only WH_KEYBOARD on the user-interface thread (threadId 0 or its id); null otherwise. A keyboard
// hook gets HC_ACTION, the virtual key and the key message's lParam; a non-zero answer discards the key.
HHOOK SetWindowsHookEx(int idHook, HOOKPROC proc, HINSTANCE instance, DWORD threadId);
#define SetWindowsHookExW SetWindowsHookEx
BOOL UnhookWindowsHookEx(HHOOK hook);
// Passes the call on to the hook installed before hook; 0 at the end of the chain.
LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam);
