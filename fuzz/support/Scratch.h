// The scratch folder of a fuzz target's run: made at the first call as
// "<program>_<process id>_XXXXXX" in the temporary folder ($TMPDIR, else
// /tmp), or in /dev/shm when the target asks for memory and the system has
// it; removed with all it holds when the program exits (libFuzzer ends a
// timed or counted run with exit()). A crash leaves it behind, as it leaves
// the input that crashed. The program's name and process id in the folder's
// name tell whose it is: scripts/test looks for what a target left by them.
#pragma once

#include <errno.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzz_support
{

// The temporary folder: $TMPDIR, else /tmp.
inline std::string TempFolder()
{
    const char* tmp = std::getenv("TMPDIR");
    return tmp && *tmp ? tmp : "/tmp";
}

inline const std::string& ScratchFolder(bool inMemory = false)
{
    static const std::string* folder = [inMemory] {
        const std::string name =
            std::string("/") + program_invocation_short_name + "_" + std::to_string(::getpid()) + "_XXXXXX";
        std::string templ = "/dev/shm" + name;
        if (!inMemory || !::mkdtemp(templ.data()))
        {
            templ = TempFolder() + name;
            if (!::mkdtemp(templ.data()))
            {
                std::fprintf(stderr, "%s: no scratch folder in %s\n", program_invocation_short_name,
                             TempFolder().c_str());
                std::abort();
            }
        }
        auto* made = new std::string(templ);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(*folder, ec);
        });
        return made;
    }();
    return *folder;
}

} // namespace fuzz_support
