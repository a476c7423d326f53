// Ini-file service of the system library.
//
// Syntax: "[section]" headers, "key=value" lines, ';' comment lines; names of
// sections and keys compare case-insensitively (ASCII and windows-1251
// letters), values keep their bytes (windows-1251) with surrounding blanks
// and one pair of surrounding double quotes removed. Keys before the first
// header form the section "". The first of two equal keys wins. Files are
// read whole when opened; later changes on disk are not seen.
//
// Handles are void*. The all-bits-set handle (Q9INI_DEFAULT_HANDLE) is the
// default ini (see Q9IniOpen) and is accepted by every call; reads through a
// handle that is not open (0, a closed default ini) return the default.
#pragma once

#include <cstdint>

#define Q9INI_DEFAULT_HANDLE (reinterpret_cast<void*>(~static_cast<uintptr_t>(0)))

// Opens an ini file. 0 on success with *handle set; Q9INI_E_OPEN when the
// file is missing or unreadable; Q9INI_E_BAD_ARG for null arguments.
uint32_t Q9IniCustOpen(void** handle, const char* file);

// Makes the file the process's default ini. Returns 0, or
// Q9INI_S_DEFAULT_REPLACED (0x4000, success) when a default ini was already
// open and has been replaced; Q9INI_E_OPEN / Q9INI_E_BAD_ARG as above (the
// earlier default ini then stays).
uint32_t Q9IniOpen(const char* file);

// Copies the value of section/key, or defaultValue (null counts as "") when
// the key is missing, into buffer: never more than size bytes, always
// zero-terminated when size > 0. Returns the size the whole value needs
// including its zero byte, so a return above size means it was cut.
uint32_t Q9IniCustGetStr(void* handle, char* buffer, uint32_t size, const char* section, const char* key,
                         const char* defaultValue);

// The integer value of section/key (decimal, optional sign, saturated to the
// 32-bit range; trailing text ignored); defaultValue when the key is missing
// or its value does not start with a number.
int32_t Q9IniCustGetInt(void* handle, const char* section, const char* key, int32_t defaultValue);

// Whether the handle is an open ini (the default handle: whether a default
// ini is open).
bool Q9IniCustIsOpen(void* handle);

// Closes an ini handle. 0 and the default handle are accepted (closing the
// default handle closes the default ini); Q9INI_E_BAD_HANDLE otherwise.
uint32_t Q9IniCustClose(void* handle);

// Test support: closes the default ini.
void Q9IniTestReset();
