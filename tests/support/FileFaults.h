// The platform's file calls made to fail on one file while a scope lives
// (Q9FileFaultForTest): each named call ("allocate", "map", "write",
// "truncate", ...) on a file whose path ends with the file's name fails with
// its error, after the first reservations and writes let through.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <utility>

#include "platform/q9sys/Q9File.h"

namespace q9test
{

class CFileFaults
{
public:
    CFileFaults(const std::string& path, std::map<std::string, int> calls, int allocationsFirst = 0,
                int writesFirst = 0)
    {
        State() = SState{"/" + std::filesystem::path(path).filename().string(), std::move(calls), allocationsFirst,
                         writesFirst};
        Q9FileFaultForTest(&Fail);
    }
    ~CFileFaults()
    {
        Q9FileFaultForTest(nullptr);
        State() = SState();
    }
    // The call no longer fails.
    void Lift(const std::string& call) { State().calls.erase(call); }

    CFileFaults(const CFileFaults&) = delete;
    CFileFaults& operator=(const CFileFaults&) = delete;

private:
    struct SState
    {
        std::string fileEnd;
        std::map<std::string, int> calls;
        int allocationsFirst = 0;
        int writesFirst = 0;
    };
    static SState& State()
    {
        static SState state;
        return state;
    }
    static int Fail(const char* call, const char* path, bool done)
    {
        SState& s = State();
        const std::string p = path;
        if (done || p.size() < s.fileEnd.size() || p.compare(p.size() - s.fileEnd.size(), s.fileEnd.size(), s.fileEnd))
            return 0;
        const auto f = s.calls.find(call);
        if (f == s.calls.end())
            return 0;
        if (f->first == "allocate" && s.allocationsFirst > 0)
            return --s.allocationsFirst, 0;
        if (f->first == "write" && s.writesFirst > 0)
            return --s.writesFirst, 0;
        return f->second;
    }
};

} // namespace q9test
