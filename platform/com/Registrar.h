// Registration of an in-process server: a list of keys and values under the
// classes root, written by DllRegisterServer and removed by
// DllUnregisterServer.
//
// Each entry names a key by its path under the classes root and, optionally,
// a string value of it. Texts may hold replacements "%NAME%", taken from the
// caller's list (for example MODULE, the module's full path, and APPID); "%%"
// is one '%'. Registration writes the entries in order, all in one registry
// update: either all of them are written or, on the first failure, none.
// Unregistration removes, in reverse order, every listed key with all it
// holds, except keys marked Q9REG_KEEP_KEY, which lose only the listed
// values; keys missing already are no failure.
//
// The classes root is the machine's (HKEY_LOCAL_MACHINE\Software\Classes,
// what HKEY_CLASSES_ROOT shows to every user) or, per user, the user's
// (HKEY_CURRENT_USER\Software\Classes).
#pragma once

#include <cstddef>

#include "platform/com/ComTypes.h"

// The key is deleted, whole, before registration writes it (once, however
// many entries name it).
#define Q9REG_REPLACE_KEY 0x1
// Unregistration keeps the key (a key shared with other servers, like CLSID).
#define Q9REG_KEEP_KEY 0x2

struct Q9RegEntry
{
    const char* key;       // path under the classes root, names joined by '\'
    const char* valueName; // null or "": the key's default value
    const char* value;     // null: the key alone, no value
    DWORD flags;
};

struct Q9RegReplacement
{
    const char* name; // without the '%'
    const char* value;
};

// Texts are 8-bit (the process code page, 1251). Results: S_OK;
// E_INVALIDARG for a bad entry or an unknown replacement; else the registry's
// failure as an HRESULT (HRESULT_FROM_WIN32).
HRESULT Q9RegisterEntries(const Q9RegEntry* entries, size_t count, const Q9RegReplacement* replacements,
                          size_t replacementCount, BOOL perUser);
HRESULT Q9UnregisterEntries(const Q9RegEntry* entries, size_t count, const Q9RegReplacement* replacements,
                            size_t replacementCount, BOOL perUser);

// The full path of the shared object that holds the given address (pass the
// address of one of the module's own functions), for the MODULE replacement.
// Windows-style result: the length copied, 0 on failure.
DWORD Q9GetModulePath(const void* addressInModule, char* buffer, DWORD size);
