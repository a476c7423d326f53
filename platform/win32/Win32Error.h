// The calling thread's last-error code (GetLastError / SetLastError).
#pragma once

#include "platform/win32/WinTypes.h"

// The code the last failing Win32 call of this thread left; 0 at thread start.
DWORD GetLastError();
void SetLastError(DWORD code);
