// The current directory, full path names, and the file of a loaded module.
//
// Results follow Windows: the length copied (without the NUL) when the
// buffer is large enough; the size needed (with the NUL) when it is not, and
// nothing is copied; 0 on failure with the reason in GetLastError.
#pragma once

#include "platform/win32/WinTypes.h"

DWORD GetCurrentDirectoryA(DWORD bufferLength, LPSTR buffer);

// The absolute form of a path, made lexically: relative to the current
// directory, with "." and ".." components and repeated '/' removed; symbolic
// links are not resolved and the file need not exist. A trailing '/' is kept.
// *filePart (when asked for) points at the last component in the buffer, or is
// null when the path ends with '/'.
DWORD GetFullPathNameA(LPCSTR fileName, DWORD bufferLength, LPSTR buffer, LPSTR* filePart);

// The module (shared object or program) that holds the given address, or
// null when the address belongs to none. The handle is the module's load
// address, as on Windows.
HMODULE Q9GetModuleFromAddress(const void* address);
// The full path of a module (null: the program). Too small a buffer gets the
// path cut and NUL-terminated, the result is the buffer size and the error
// ERROR_INSUFFICIENT_BUFFER, as on Windows.
DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size);
