// Ini-file service of the system library.
//
// Syntax: "[section]" headers, "key=value" lines, ';' comment lines; names of
// sections and keys compare case-insensitively (ASCII and windows-1251
// letters), values keep their bytes (windows-1251) with surrounding blanks
// and one pair of surrounding double quotes removed. Keys before the first
// header form the section "". The first of two equal keys wins. Files are
// read whole when opened; later changes on disk are not seen.
//
// Writes (Q9IniCustWriteStr, Q9IniCustWriteInt) change the ini in memory and
// its file: the file is rewritten as a whole into a temporary file beside it,
// which then replaces it by rename, so a reader sees the old file or the new
// one, never a part. Every other line keeps its bytes (comments, blanks,
// line ends, windows-1251 text). The file is rewritten from what was read at
// open and written since: changes made on disk by others in between are
// lost.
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

// Reads an ini from size bytes of memory (the syntax above). Writes through
// such a handle change the ini in memory only. Q9INI_E_BAD_ARG for null
// arguments (a null text with size 0 is an empty ini).
uint32_t Q9IniCustOpenFromMemory(void** handle, const void* text, uint32_t size);

// Sets section/key to value: the first line that the readers take for the
// key is rewritten ("key=value", the key as the file spells it); a missing
// key is added after the last entry of the section's first block; a missing
// section is added at the end of the file. A value with surrounding blanks or
// surrounding double quotes is written in double quotes, so that it reads
// back as given. Returns 0; Q9INI_E_BAD_HANDLE when the handle is not an
// open ini; Q9INI_E_BAD_ARG for null arguments, an empty key, a key with '='
// or a line break or one that begins with ';' or '[' or blanks, a section with
// ']' or a line break or surrounding blanks, a value with a line break;
// Q9INI_E_WRITE when the file cannot be replaced (the ini and its file then
// stay as they were).
uint32_t Q9IniCustWriteStr(void* handle, const char* section, const char* key, const char* value);
// The same with the decimal text of value.
uint32_t Q9IniCustWriteInt(void* handle, const char* section, const char* key, int32_t value);

// Calls callback with the name of every section (as the file first spells
// it) in the order of the file, each once; the section "" only when it holds
// keys. Stops at the first non-zero result of the callback and returns it;
// 0 when every call returned 0; Q9INI_E_BAD_HANDLE, Q9INI_E_BAD_ARG as
// above. The callback must not call the ini service.
typedef uint32_t (*Q9IniEnumSectionsCallback)(const char* section, void* context);
uint32_t Q9IniCustEnumSections(void* handle, Q9IniEnumSectionsCallback callback, void* context);

// Calls callback with every key and value of a section, in the order of the
// file, repeated keys included (the readers above take the first). Results
// as for Q9IniCustEnumSections; a missing section calls nothing.
typedef uint32_t (*Q9IniEnumEntriesCallback)(const char* key, const char* value, void* context);
uint32_t Q9IniCustEnumEntries(void* handle, const char* section, Q9IniEnumEntriesCallback callback, void* context);

// Options of the ini service, process-wide:
//   Q9INI_OPT_SYNC  1 (default): a write reaches the disk (the new file and
//                   its directory are synchronised) before it returns;
//                   0: the file is replaced all the same but left to the
//                   system's cache.
// Returns 0, or Q9INI_E_BAD_ARG for an unknown option.
enum : uint32_t
{
    Q9INI_OPT_SYNC = 1,
};
uint32_t Q9IniSetOpt(uint32_t option, uint32_t value);
// The value of an option (0 for an unknown one).
uint32_t Q9IniGetOpt(uint32_t option);

// Test support: closes the default ini, restores the default options and
// stops a key recorder.
void Q9IniTestReset();

// Test support: from now on every key that Q9IniCustGetStr or
// Q9IniCustGetInt looks up, whether the ini holds it or not, is handed to the
// recorder with the path of the ini's file ("" for one read from memory), the
// section and the key as asked. It is called under the service's lock and
// must not call the ini service. A null recorder stops the recording.
typedef void (*Q9IniKeyRecorder)(void* context, const char* file, const char* section, const char* key);
void Q9IniTestRecordKeys(Q9IniKeyRecorder recorder, void* context);
