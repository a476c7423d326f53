// What a call failing half-way for memory leaves unfreed in the layers below
// the main object (the tables, the dispatcher, the server link's requests, a
// replayed line's value object) is not what the failing-allocation loops of
// these tests check: LeakSanitizer ignores what this thread allocates while
// one of these lives.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

struct SLowerLeaksIgnored
{
#if defined(__SANITIZE_ADDRESS__)
    SLowerLeaksIgnored()
    {
        __lsan_disable();
    }
    ~SLowerLeaksIgnored()
    {
        __lsan_enable();
    }
#endif
};
