// The registry's tree in memory and its text file; used by Registry.cpp and
// the registry's fuzz target, not by callers.
//
// The file, UTF-8 text:
//
//   Q9 registry 1
//
//   [HKEY_LOCAL_MACHINE\Software\Classes\tq4ls_dll.COleKavel]
//   @=sz:"OleKavel Class"
//
//   [HKEY_LOCAL_MACHINE\Software\Classes\CLSID\{...}\InprocServer32]
//   @=sz:"/opt/tq4ls/libtq4ls_dll.so"
//   "ThreadingModel"=sz:"Apartment"
//   "Flags"=dword:0000002a
//   "Raw"=hex(3):01,ff,00
//
// The first line names the format. Each key is one block: its full path in
// brackets, the components joined by '\', followed by its values, one a line:
// '@' for the key's default value, else the value's name in double quotes;
// then '=' and the data: sz:"text" (REG_SZ) or expand_sz:"text"
// (REG_EXPAND_SZ) for strings, dword:8 hex digits for a REG_DWORD, and
// hex(type):bytes for anything else (a string without its terminating NUL
// included). Every key is written, empty ones too, parents before children,
// in name order. Blank lines and lines starting with ';' are ignored.
//
// Names and texts may hold any character but NUL: in key components the
// characters '%', '\', '[' and ']', in quoted texts '%' and '"', and
// everywhere control characters and DEL are written as %XX (two upper-case
// hex digits of each UTF-8 byte). UTF-16 units that pair with no other are
// kept as their own 3-byte sequences, so every name and text round-trips.
//
// The two hives are HKEY_LOCAL_MACHINE (the machine's classes live under
// Software\Classes) and HKEY_CURRENT_USER (the user's under Software\Classes).
// A file that breaks any rule above does not load: the caller gets the line
// and the reason, and the file is never rewritten from a partial tree.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/WinTypes.h"

namespace q9reg
{

struct Value
{
    std::u16string name; // empty: the key's default value
    DWORD type = 0;
    std::string data; // the raw bytes (UTF-16LE for strings)
};

struct Key
{
    std::u16string name;
    std::map<std::u16string, std::unique_ptr<Key>> children; // by folded name
    std::vector<Value> values;

    Key* Child(std::u16string_view name) const;
    // The child of that name, made when missing; *created tells which.
    Key* MakeChild(std::u16string_view name, bool* created);
    Value* FindValue(std::u16string_view name);
    const Value* FindValue(std::u16string_view name) const;
    void SetValue(std::u16string_view name, DWORD type, std::string data);
    bool DeleteValue(std::u16string_view name);
};

struct Hives
{
    Key machine; // HKEY_LOCAL_MACHINE
    Key user;    // HKEY_CURRENT_USER
};

// The form in which names are compared: ASCII and Cyrillic letters in upper case.
std::u16string Fold(std::u16string_view name);

// UTF-16 to UTF-8 and back, unpaired surrogates included (see above); false
// for bytes that are no such encoding.
std::string ToUtf8(std::u16string_view text);
bool FromUtf8(std::string_view bytes, std::u16string* text);

// Reads a registry file's text into empty hives; false with "line N: reason".
bool ParseRegistry(std::string_view text, Hives* hives, std::string* error);
std::string FormatRegistry(const Hives& hives);

} // namespace q9reg
