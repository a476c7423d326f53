// The temporary folder of a benchmark's files: $TMPDIR, else /tmp.
#pragma once

#include <cstdlib>
#include <string>

namespace q9bench
{

// The folder with no '/' at its end.
inline std::string TempFolder()
{
    const char* tmp = std::getenv("TMPDIR");
    return tmp && *tmp ? tmp : "/tmp";
}

} // namespace q9bench
