#pragma once

// A consistency failure of the calculation: the formatted text is written at
// level 2 to the program's own log (a statement of its own, with its own
// enable word) and thrown as tq4base::CQ9Error with code 0 and the same text.
// Both format into bounded buffers (a longer text is cut).

#include "base/Except.h"
#include "base/Log.h"

#define TQ4_CALC_FAIL(...)                                                                                             \
    do                                                                                                                 \
    {                                                                                                                  \
        TQ4_LOG_ERROR(__VA_ARGS__);                                                                                    \
        throw ::tq4base::CQ9Error(0u, __VA_ARGS__);                                                                    \
    } while (0)
