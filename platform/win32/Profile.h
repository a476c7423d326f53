// Reading ini files with the Windows profile functions.
//
// The file is read afresh on every call, so a change made between two calls is
// seen. Sections and keys match without regard to ASCII letter case; the first
// section of a name and the first key of a name in it count. Lines are
// "[section]", "key=value" (blanks around key and value dropped) and comment
// lines starting with ';'. A value in a matching pair of double quotes loses
// them. A relative file name is taken from the current directory.
#pragma once

#include "platform/win32/WinTypes.h"

// Test support: from now on every key that the profile functions look up,
// whether the file holds it or not, is handed to the recorder with the file
// name, the section and the key as asked. A null recorder stops the
// recording. Set it while no profile function runs; the recorder must not
// call them.
typedef void (*Q9ProfileKeyRecorder)(void* context, const char* file, const char* section, const char* key);
void Q9ProfileTestRecordKeys(Q9ProfileKeyRecorder recorder, void* context);

// The integer of a key's value: an optional sign and the decimal digits that
// follow, up to the first other character ("12abc" gives 12, "abc" gives 0),
// kept within the 32-bit range. The default when the file, the section or the
// key is missing, or the value is empty. A negative value comes back as its
// 32-bit pattern, as on Windows.
UINT GetPrivateProfileIntA(LPCSTR appName, LPCSTR keyName, INT defaultValue, LPCSTR fileName);

// The text of a key's value (blanks around it and one pair of surrounding
// double quotes removed), or defaultValue (null counts as "") when the file,
// the section or the key is missing, copied into returnedString: at most
// size - 1 characters and a terminating zero. Returns the number of
// characters copied, without the zero (0 when size is 0 or a name is null).
DWORD GetPrivateProfileStringA(LPCSTR appName, LPCSTR keyName, LPCSTR defaultValue, LPSTR returnedString, DWORD size,
                               LPCSTR fileName);
