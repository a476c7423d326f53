// Conversions between 8-bit text and UTF-16 (MultiByteToWideChar,
// WideCharToMultiByte) for the code pages the system uses: windows-1251, in
// which all stored text is kept, and UTF-8.
//
// CP_ACP is the process's ANSI code page, always 1251. CP_THREAD_ACP is the
// calling thread's, 1251 until the thread picks another one with
// SetThreadAnsiCodePage (COM text of the module converts through it).
//
// The size arguments follow Windows: an input length of -1 means a
// NUL-terminated input whose NUL is converted and counted too; an output size
// of 0 asks for the size needed and writes nothing; an output too small gives
// 0 with ERROR_INSUFFICIENT_BUFFER (GetLastError). A result of 0 always means
// failure, with the reason in GetLastError (ERROR_INVALID_PARAMETER,
// ERROR_INVALID_FLAGS, ERROR_NO_UNICODE_TRANSLATION).
//
// 1251 maps every byte (0x98, unassigned, to U+0098 and back). A character
// that 1251 lacks becomes the default character, '?' unless the caller gives
// another, and *usedDefaultChar is set; each UTF-16 unit of a surrogate pair
// counts as one such character. Invalid UTF-8 input and unpaired surrogates on
// the way to UTF-8 become U+FFFD, or fail with ERROR_NO_UNICODE_TRANSLATION
// when the caller passes MB_ERR_INVALID_CHARS / WC_ERR_INVALID_CHARS.
#pragma once

#include "platform/win32/WinTypes.h"

#define CP_ACP 0
#define CP_OEMCP 1
#define CP_MACCP 2
#define CP_THREAD_ACP 3
#define CP_UTF8 65001
#define CP_WINDOWS_1251 1251

#define MB_PRECOMPOSED 0x00000001
#define MB_COMPOSITE 0x00000002
#define MB_USEGLYPHCHARS 0x00000004
#define MB_ERR_INVALID_CHARS 0x00000008

#define WC_DISCARDNS 0x00000010
#define WC_SEPCHARS 0x00000020
#define WC_DEFAULTCHAR 0x00000040
#define WC_ERR_INVALID_CHARS 0x00000080
#define WC_COMPOSITECHECK 0x00000200
#define WC_NO_BEST_FIT_CHARS 0x00000400

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int cbMultiByte, LPWSTR wideChar,
                        int cchWideChar);
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wideChar, int cchWideChar, LPSTR multiByte, int cbMultiByte,
                        LPCSTR defaultChar, BOOL* usedDefaultChar);

// The process's ANSI code page: 1251.
UINT GetACP();
// The calling thread's ANSI code page (CP_THREAD_ACP): 1251 until changed.
UINT GetThreadAnsiCodePage();
// Sets the calling thread's ANSI code page to 1251 or CP_UTF8 (CP_ACP resets
// it to 1251). FALSE with ERROR_INVALID_PARAMETER for any other value, and
// nothing changes.
BOOL SetThreadAnsiCodePage(UINT codePage);
