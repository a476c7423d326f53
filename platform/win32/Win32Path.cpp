/*
 * Implements the Windows path queries on POSIX calls. The current directory comes from getcwd.
 * Full path names are built by folding the components of the text, not by asking the file system.
 * A module's file comes from dladdr, or from /proc/self/exe for the program itself. CopyOut gives
 * GetCurrentDirectoryA and GetFullPathNameA the needed-size result convention, while
 * GetModuleFileNameA cuts its path to fit instead.
 */
#include "platform/win32/Win32Path.h"

#include <dlfcn.h>
#include <errno.h>
#include <limits.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/Win32Error.h"

namespace
{

bool CurrentDirectory(std::string* dir)
{
    // The buffer starts at PATH_MAX and doubles on each ERANGE: 4096, 8192, and so on up to 2 MiB,
    // after which the call gives up.
    std::vector<char> buf(PATH_MAX);
    for (;;)
    {
        if (getcwd(buf.data(), buf.size()))
        {
            *dir = buf.data();
            return true;
        }
        // Any error other than ERANGE, such as a deleted working directory, fails at once.
        if (errno != ERANGE || buf.size() > (1u << 20))
            return false;
        buf.resize(buf.size() * 2);
    }
}

// Copies text into the caller's buffer by the Windows rule of this family.
DWORD CopyOut(const std::string& text, DWORD bufferLength, LPSTR buffer)
{
    // A length of 0xFFFFFFFF or more cannot be returned together with room for the NUL.
    if (text.size() >= 0xFFFFFFFFu)
    {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return 0;
    }
    const DWORD len = static_cast<DWORD>(text.size());
    // The buffer must also hold the NUL. For "/tmp" (length 4), a bufferLength of 4 gets 5 back
    // and nothing is copied; a null buffer asks for the size the same way.
    if (!buffer || bufferLength <= len)
        return len + 1;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return len;
}

// The lexical absolute form of a path (see the header).
bool FullPath(const char* name, std::string* out)
{
    std::string path;
    if (name[0] != '/')
    {
        if (!CurrentDirectory(&path))
            return false;
        path += '/';
    }
    path += name;
    // A lone "/" does not count as trailing, since the result is "/" anyway.
    const bool trailing = path.size() > 1 && path.back() == '/';
    std::vector<std::string> parts;
    size_t i = 0;
    while (i < path.size())
    {
        size_t j = path.find('/', i);
        if (j == std::string::npos)
            j = path.size();
        std::string part = path.substr(i, j - i);
        // A ".." at the root is dropped, so "/../a" gives "/a". With the current directory
        // "/home/u", "a/./b/../c/" gives "/home/u/a/c/".
        if (part == "..")
        {
            if (!parts.empty())
                parts.pop_back();
        }
        else if (!part.empty() && part != ".")
            parts.push_back(std::move(part));
        // The separator is skipped. Empty parts from "//" are then ignored, as is ".".
        i = j + 1;
    }
    out->clear();
    for (const std::string& p : parts)
        *out += "/" + p;
    // When every component cancels out, the root remains.
    if (out->empty())
        *out = "/";
    else if (trailing)
        *out += '/';
    return true;
}

} // namespace

DWORD GetCurrentDirectoryA(DWORD bufferLength, LPSTR buffer)
{
    std::string dir;
    if (!CurrentDirectory(&dir))
    {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return 0;
    }
    return CopyOut(dir, bufferLength, buffer);
}

DWORD GetFullPathNameA(LPCSTR fileName, DWORD bufferLength, LPSTR buffer, LPSTR* filePart)
{
    if (filePart)
        *filePart = nullptr;
    if (!fileName || !*fileName)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string full;
    if (!FullPath(fileName, &full))
    {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return 0;
    }
    const DWORD r = CopyOut(full, bufferLength, buffer);
    // A copied result equals the length, while a too-small buffer gets length + 1, so filePart is
    // set only when the text is really in the buffer.
    if (r == full.size() && filePart && full.back() != '/')
        *filePart = buffer + full.rfind('/') + 1;
    return r;
}

HMODULE Q9GetModuleFromAddress(const void* address)
{
    Dl_info info;
    if (!address || dladdr(address, &info) == 0 || !info.dli_fbase)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return info.dli_fbase;
}

DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size)
{
    std::string path;
    Dl_info info;
    // A module counts only when its handle is exactly the load base that dladdr reports; an
    // address inside a module is not accepted.
    const bool found = module && dladdr(module, &info) != 0 && info.dli_fbase == module;
    if (!module || (found && (!info.dli_fname || !*info.dli_fname)))
    {
        // The program itself (the dynamic linker names it "").
        std::vector<char> buf(PATH_MAX + 1);
        // readlink writes no NUL, so n is used as the length.
        const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
        if (n <= 0)
        {
            SetLastError(ERROR_INVALID_HANDLE);
            return 0;
        }
        path.assign(buf.data(), static_cast<size_t>(n));
    }
    else if (found)
    {
        if (!FullPath(info.dli_fname, &path))
        {
            SetLastError(ERROR_PATH_NOT_FOUND);
            return 0;
        }
    }
    else
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    // The buffer is checked only after the module resolves, so a bad module still reports
    // ERROR_INVALID_HANDLE.
    if (!fileName || size == 0)
    {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    if (path.size() < size)
    {
        std::memcpy(fileName, path.c_str(), path.size() + 1);
        SetLastError(ERROR_SUCCESS);
        return static_cast<DWORD>(path.size());
    }
    // Here the result is the buffer size, not the needed size that CopyOut gives.
    std::memcpy(fileName, path.data(), size - 1);
    fileName[size - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
}
