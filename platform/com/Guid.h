// GUIDs as text, "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (upper-case hex,
// 38 characters), and the task memory that COM hands out text in.
#pragma once

#include <cstddef>

#include "platform/com/ComTypes.h"

// Writes the braced text of a GUID with its NUL: 39 characters, the result;
// 0 when cchMax is below 39.
int StringFromGUID2(REFGUID guid, LPOLESTR buffer, int cchMax);
// The braced text in memory from CoTaskMemAlloc, which the caller frees.
HRESULT StringFromCLSID(REFCLSID clsid, LPOLESTR* text);
HRESULT StringFromIID(REFIID iid, LPOLESTR* text);
// Parses the braced text (hex digits of either case); CO_E_CLASSSTRING /
// E_INVALIDARG for anything else. The GUID is left unchanged on failure.
HRESULT CLSIDFromString(LPCOLESTR text, LPCLSID clsid);
HRESULT IIDFromString(LPCOLESTR text, LPIID iid);

// The same for 8-bit text: buffer gets 39 bytes; false for a text that is not
// a braced GUID.
void Q9GuidToText(REFGUID guid, char* buffer);
bool Q9GuidFromText(const char* text, GUID* guid);

LPVOID CoTaskMemAlloc(size_t size);
LPVOID CoTaskMemRealloc(LPVOID block, size_t size);
void CoTaskMemFree(LPVOID block);
