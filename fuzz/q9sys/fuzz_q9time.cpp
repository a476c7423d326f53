// Date-time parsing of arbitrary text: a success must give a real date.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/q9sys/Q9Time.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    Q9TIME t;
    if (Q9TimeGetFromStr(&t, text.c_str()) == 0)
    {
        bool zero = t.year == 0 && t.month == 0 && t.day == 0;
        if (!zero && (t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31 || t.hour > 23 || t.min > 59 ||
                      t.sec > 59 || t.msec > 999))
            std::abort();
    }
    return 0;
}
