// The registry: the Windows registry functions over one text file.
//
// The file's path is the environment variable Q9_REGISTRY when it is set,
// else $XDG_DATA_HOME/q9runtime/registry (~/.local/share/q9runtime/registry
// without XDG_DATA_HOME). It holds two hives, HKEY_LOCAL_MACHINE and
// HKEY_CURRENT_USER; its format is described in RegistryFile.h. A missing file
// is an empty registry.
//
// HKEY_CLASSES_ROOT is, as on Windows, a view over the classes of both:
// HKEY_CURRENT_USER\Software\Classes over HKEY_LOCAL_MACHINE\Software\Classes.
// Through it a key is the user's when the user has it, else the machine's;
// its subkeys are those of both; a key created through it goes to the
// machine's classes unless the user already has it.
//
// Every call reads the file (a cached copy while the file is unchanged), and
// every change writes it whole: a temporary file next to it is written,
// flushed to disk and renamed over it, under a lock file ("<path>.lock"), so
// readers never see half a file and concurrent writers lose nothing. A file
// that does not parse is never rewritten: every call then fails with
// ERROR_BADDB, Q9RegGetLoadError says where and why, and the fault sink (when
// one is installed) receives that text once. The runtime writes nothing to
// standard output or standard error: the module that uses it logs the fault
// through the sink, a host program shows it from Q9RegGetLoadError.
//
// Handles are paths: a handle stays valid when its key is deleted, and
// reaches a key made again under the same path; value calls on a handle whose
// key is gone give ERROR_KEY_DELETED. Names compare without regard to the
// case of ASCII and Cyrillic letters. A key name may hold any character but
// NUL and '\', which separates the names of a path; value names and texts may
// hold any character but NUL. The A functions convert names and string data
// with the process's ANSI code page (1251); string data is stored as UTF-16.
//
// The functions return Win32 error codes (ERROR_SUCCESS, ...), not through
// GetLastError.
#pragma once

#include "platform/win32/WinTypes.h"

struct HKEY__;
typedef HKEY__* HKEY;
typedef HKEY* PHKEY;
typedef DWORD REGSAM;
struct _SECURITY_ATTRIBUTES;
typedef _SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;

#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000000u)))
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000001u)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000002u)))

#define KEY_QUERY_VALUE 0x0001
#define KEY_SET_VALUE 0x0002
#define KEY_CREATE_SUB_KEY 0x0004
#define KEY_ENUMERATE_SUB_KEYS 0x0008
#define KEY_NOTIFY 0x0010
#define KEY_CREATE_LINK 0x0020
#define KEY_WOW64_64KEY 0x0100
#define KEY_WOW64_32KEY 0x0200
#define KEY_READ 0x00020019
#define KEY_WRITE 0x00020006
#define KEY_EXECUTE KEY_READ
#define KEY_ALL_ACCESS 0x000F003F

#define REG_NONE 0
#define REG_SZ 1
#define REG_EXPAND_SZ 2
#define REG_BINARY 3
#define REG_DWORD 4
#define REG_MULTI_SZ 7
#define REG_QWORD 11

#define REG_OPTION_NON_VOLATILE 0x00000000
#define REG_CREATED_NEW_KEY 0x00000001
#define REG_OPENED_EXISTING_KEY 0x00000002

// Opens the key, making it and any missing parent; subKey "" opens hKey's key
// again. *disposition tells whether it was made. A handle needs
// KEY_CREATE_SUB_KEY to make keys under it.
LONG RegCreateKeyExA(HKEY hKey, LPCSTR subKey, DWORD reserved, LPSTR keyClass, DWORD options, REGSAM samDesired,
                     LPSECURITY_ATTRIBUTES securityAttributes, PHKEY result, LPDWORD disposition);
LONG RegCreateKeyExW(HKEY hKey, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options, REGSAM samDesired,
                     LPSECURITY_ATTRIBUTES securityAttributes, PHKEY result, LPDWORD disposition);
// ERROR_FILE_NOT_FOUND when the key does not exist.
LONG RegOpenKeyExA(HKEY hKey, LPCSTR subKey, DWORD options, REGSAM samDesired, PHKEY result);
LONG RegOpenKeyExW(HKEY hKey, LPCWSTR subKey, DWORD options, REGSAM samDesired, PHKEY result);
LONG RegCloseKey(HKEY hKey);

// valueName null or "": the key's default value. Needs KEY_SET_VALUE.
LONG RegSetValueExA(HKEY hKey, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD cbData);
LONG RegSetValueExW(HKEY hKey, LPCWSTR valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD cbData);
// *cbData in: the buffer's size; out: the data's size. A null data pointer
// asks for the size; a buffer too small gives ERROR_MORE_DATA and the size.
// Needs KEY_QUERY_VALUE.
LONG RegQueryValueExA(HKEY hKey, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD cbData);
LONG RegQueryValueExW(HKEY hKey, LPCWSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD cbData);
LONG RegDeleteValueA(HKEY hKey, LPCSTR valueName);
LONG RegDeleteValueW(HKEY hKey, LPCWSTR valueName);

// The index-th subkey in name order; *cchName in: the buffer's size in
// characters with the NUL, out: the name's length without it.
// ERROR_NO_MORE_ITEMS past the last. Needs KEY_ENUMERATE_SUB_KEYS.
LONG RegEnumKeyExA(HKEY hKey, DWORD index, LPSTR name, LPDWORD cchName, LPDWORD reserved, LPSTR keyClass,
                   LPDWORD cchClass, FILETIME* lastWriteTime);
LONG RegEnumKeyExW(HKEY hKey, DWORD index, LPWSTR name, LPDWORD cchName, LPDWORD reserved, LPWSTR keyClass,
                   LPDWORD cchClass, FILETIME* lastWriteTime);

// Deletes a key that has no subkeys (ERROR_ACCESS_DENIED when it has some).
LONG RegDeleteKeyA(HKEY hKey, LPCSTR subKey);
LONG RegDeleteKeyW(HKEY hKey, LPCWSTR subKey);
// Deletes a key with everything under it; subKey null empties hKey's own key
// (its values and subkeys) and keeps it.
LONG RegDeleteTreeA(HKEY hKey, LPCSTR subKey);
LONG RegDeleteTreeW(HKEY hKey, LPCWSTR subKey);

// The path of the registry file in use (see above); Windows-style result
// (length copied, or the size needed).
DWORD Q9RegGetFilePath(LPSTR buffer, DWORD size);
// Why the registry file did not load ("<path>: line N: reason"), or an empty
// text when it loaded; Windows-style result.
DWORD Q9RegGetLoadError(LPSTR buffer, DWORD size);

// Receives each fault of the registry file: the text Q9RegGetLoadError
// gives, once per fault (a file mended and then broken again is a new one),
// on the thread whose registry call found it, under the registry's lock (it
// must not call the registry).
typedef void (*Q9RegFaultSink)(void* context, const char* text);
// Installs the sink (null removes it). A fault found while there was none,
// and not mended since, goes to the sink at once.
void Q9RegSetFaultSink(Q9RegFaultSink sink, void* context);

// Groups the registry calls that follow on this thread into one update: the
// file is locked until Q9RegEndUpdate, the calls change the registry in
// memory, and Q9RegEndUpdate writes the file once (commit) or drops every
// change (no commit). Other threads wait for the end. Updates do not nest
// (ERROR_INVALID_FUNCTION); a file that does not load gives ERROR_BADDB.
LONG Q9RegBeginUpdate();
// ERROR_INVALID_FUNCTION when this thread runs no update.
LONG Q9RegEndUpdate(BOOL commit);
