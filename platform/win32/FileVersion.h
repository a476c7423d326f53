// The file version of a module: stamped into the shared object when it is
// built, read back by path with the Windows version functions.
//
// A module gets its version with one line in one of its sources,
//   Q9_STAMP_FILE_VERSION(3, 0, 12, 4);
// (or the CMake helper q9_stamp_version), which puts the version into a
// section of its own, ".q9version", of the shared object. The reader finds
// that section through the ELF section headers of the file; it needs neither
// to load the module nor to run any of its code.
//
// GetFileVersionInfoSizeA gives the size of the version block (0 with
// ERROR_FILE_NOT_FOUND for a missing file, ERROR_RESOURCE_TYPE_NOT_FOUND for a
// file without a version); GetFileVersionInfoA copies the block;
// VerQueryValueA with the sub-block "\\" gives its VS_FIXEDFILEINFO. The
// block holds nothing else: other sub-blocks are not found.
#pragma once

#include <cstddef>

#include "platform/win32/WinTypes.h"

#define VS_FFI_SIGNATURE 0xFEEF04BDu
#define VS_FFI_STRUCVERSION 0x00010000u
#define VOS__WINDOWS32 0x00000004u
#define VFT_DLL 0x00000002u

typedef struct tagVS_FIXEDFILEINFO
{
    DWORD dwSignature;
    DWORD dwStrucVersion;
    DWORD dwFileVersionMS; // major << 16 | minor
    DWORD dwFileVersionLS; // build << 16 | revision
    DWORD dwProductVersionMS;
    DWORD dwProductVersionLS;
    DWORD dwFileFlagsMask;
    DWORD dwFileFlags;
    DWORD dwFileOS;
    DWORD dwFileType;
    DWORD dwFileSubtype;
    DWORD dwFileDateMS;
    DWORD dwFileDateLS;
} VS_FIXEDFILEINFO;
static_assert(sizeof(VS_FIXEDFILEINFO) == 52, "VS_FIXEDFILEINFO keeps its Windows layout");

// What the ".q9version" section holds.
struct Q9VersionStamp
{
    char magic[8]; // "Q9FVER1" and a NUL
    VS_FIXEDFILEINFO info;
};

#define Q9_VERSION_SECTION ".q9version"
#define Q9_VERSION_MAGIC "Q9FVER1"

#define Q9_STAMP_FILE_VERSION(major, minor, build, revision)                                                           \
    __attribute__((used, section(Q9_VERSION_SECTION))) static const Q9VersionStamp q9FileVersionStamp = {              \
        Q9_VERSION_MAGIC,                                                                                              \
        {VS_FFI_SIGNATURE, VS_FFI_STRUCVERSION, ((major) << 16) | ((minor)&0xFFFF),                                    \
         ((build) << 16) | ((revision)&0xFFFF), ((major) << 16) | ((minor)&0xFFFF),                                    \
         ((build) << 16) | ((revision)&0xFFFF), 0x3F, 0, VOS__WINDOWS32, VFT_DLL, 0, 0, 0}}

DWORD GetFileVersionInfoSizeA(LPCSTR fileName, LPDWORD handle);
BOOL GetFileVersionInfoA(LPCSTR fileName, DWORD handle, DWORD len, LPVOID data);
BOOL VerQueryValueA(LPCVOID block, LPCSTR subBlock, LPVOID* buffer, UINT* len);

// The file version of a module as "major.minor.build.revision", or "0.0.0.0"
// when the file has none. buffer should hold 24 bytes.
void Q9GetFileVersionText(LPCSTR fileName, char* buffer, size_t size);
