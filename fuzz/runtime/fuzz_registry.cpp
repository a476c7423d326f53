// Registry files of arbitrary bytes: a file either is refused with a reason,
// or reads into a tree that writes back to a text which reads into the same
// tree again (format, parse and format give the same text).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/win32/RegistryFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    q9reg::Hives hives;
    std::string error;
    if (!q9reg::ParseRegistry(text, &hives, &error))
    {
        if (error.rfind("line ", 0) != 0)
            std::abort();
        return 0;
    }
    const std::string once = q9reg::FormatRegistry(hives);
    q9reg::Hives again;
    if (!q9reg::ParseRegistry(once, &again, &error))
        std::abort();
    if (q9reg::FormatRegistry(again) != once)
        std::abort();
    return 0;
}
