/*
 * Checks Q9ErrGetDescrStr: every status listed here, from the general, ini, log and time groups,
 * has a non-empty text, and a code it does not know, including 0, gives null.
 */
#include "platform/q9sys/Q9Err.h"

#include <gtest/gtest.h>

#include <string>

TEST(Q9Err, EveryStatusOfTheStandInsHasAText)
{
    const uint32_t codes[] = {Q9ERR_NO_MEMORY,      Q9ERR_INVALID_ARG,  Q9ERR_INTERNAL,
                              Q9ERR_DIVIDE_BY_ZERO, Q9ERR_UNKNOWN,      Q9INI_S_DEFAULT_REPLACED,
                              Q9INI_E_OPEN,         Q9INI_E_BAD_HANDLE, Q9INI_E_BAD_ARG,
                              Q9LOG_S_NOTE,         Q9LOG_E_OPEN,       Q9LOG_E_BAD_HANDLE,
                              Q9LOG_E_BAD_ARG,      Q9LOG_E_BAD_INI,    Q9LOG_E_WRITE,
                              Q9TIME_E_FORMAT};
    for (uint32_t c : codes)
    {
        const char* t = Q9ErrGetDescrStr(c);
        // The assert stops the case before a null pointer would be used to build the string below;
        // streaming c names the code that failed.
        ASSERT_NE(t, nullptr) << c;
        EXPECT_FALSE(std::string(t).empty()) << c;
    }
}

TEST(Q9Err, UnknownCodeGivesNull)
{
    EXPECT_EQ(Q9ErrGetDescrStr(0xFFFFFFF0u), nullptr);
    EXPECT_EQ(Q9ErrGetDescrStr(0), nullptr);
}
