// The calling thread's last Win32 error code (GetLastError/SetLastError).
#pragma once

#include "platform/base/win_types.h"

DWORD GetLastError() noexcept;
void SetLastError(DWORD error) noexcept;
