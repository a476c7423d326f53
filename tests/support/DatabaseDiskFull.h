// A database file whose writes fail as on a full disk, for the tests of a
// commit that meets it (test_dispatcher, test_com): set g_diskFull, then
// hand DiskFull to Q9FileFaultForTest. Writes and syncs of the file (and of
// its journals beside it, whose names begin with its path) fail with ENOSPC
// from the chosen one on, counted from 1.
#pragma once

#include <cerrno>
#include <cstring>
#include <string>

namespace q9test
{

struct SDiskFull
{
    std::string file;
    int failFrom = 0; // 0: none fails
    int calls = 0;
    bool reached = false;
};
inline SDiskFull g_diskFull;

inline int DiskFull(const char* call, const char* path, bool done)
{
    SDiskFull& d = g_diskFull;
    if (done || d.failFrom == 0 || std::strncmp(path, d.file.c_str(), d.file.size()) != 0)
        return 0;
    if (std::strcmp(call, "write") != 0 && std::strcmp(call, "sync") != 0)
        return 0;
    if (++d.calls < d.failFrom)
        return 0;
    d.reached = true;
    return ENOSPC;
}

} // namespace q9test
