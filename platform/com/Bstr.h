// BSTR: a UTF-16 string with its length in bytes in the 4 bytes before its
// first character and a terminating 0 after its last, so it may hold NULs.
// A null BSTR is the empty string to every function here. Strings come from
// this runtime's allocator only: free them with SysFreeString.
#pragma once

#include "platform/com/ComTypes.h"

// A copy of a NUL-terminated string; null for a null source.
BSTR SysAllocString(const OLECHAR* text);
// len characters copied from text (zeroed when text is null), and a 0 after
// them; null when the memory cannot be had or len is too large.
BSTR SysAllocStringLen(const OLECHAR* text, UINT len);
// len bytes copied from bytes (zeroed when bytes is null), then two 0 bytes.
BSTR SysAllocStringByteLen(LPCSTR bytes, UINT len);
// Replaces *bstr by a new copy of text (len characters); FALSE, *bstr kept,
// when the memory cannot be had.
INT SysReAllocString(BSTR* bstr, const OLECHAR* text);
INT SysReAllocStringLen(BSTR* bstr, const OLECHAR* text, UINT len);
void SysFreeString(BSTR bstr);
// Shortens bstr in place to its first len characters (its length set, a 0
// after them), taking no memory, so that a text whose room was taken early
// can be filled when an allocation must not fail; FALSE, bstr unchanged, when
// bstr is null or holds fewer than len characters. The string is freed as
// any other.
INT SysShortenString(BSTR bstr, UINT len);
// Characters (bytes / 2) and bytes; 0 for null.
UINT SysStringLen(BSTR bstr);
UINT SysStringByteLen(BSTR bstr);

// True when the wide name equals the ASCII name, letter case aside (ASCII
// letters only; a wide character above 0x7F never matches); false when
// either is null. Member and parameter names are found by it.
bool SameAsciiName(const OLECHAR* wide, const char* name);

// ---- Test support ------------------------------------------------------------

// A test hook: asked before each allocation of a string above (the
// SysAlloc... and SysReAlloc... functions, once the length is known to
// fit); true makes that allocation fail as when the memory cannot be had.
// Null (the default) asks nothing. One hook for the process, set while no
// string is made; it must allocate no string itself. The failing allocator
// of the tests (tests/support/FailingAllocator.h) sets it, so that failing
// "the n-th allocation" reaches strings too.
typedef bool (*Q9BstrFault)();
void Q9BstrFaultForTest(Q9BstrFault fault);
