// Error texts of the system library stand-in, and the status codes that the
// stand-ins under platform/ return. A status of 0 is success everywhere.
#pragma once

#include <cstdint>

// Codes the system puts into its own exceptions (see base/Except.h).
enum : uint32_t
{
    Q9ERR_NO_MEMORY = 1,       // no working memory available
    Q9ERR_INVALID_ARG = 2,     // argument or decimal range error
    Q9ERR_INTERNAL = 3,        // internal failure, std::exception caught
    Q9ERR_DIVIDE_BY_ZERO = 14, // decimal division by zero (status bit 0)
    Q9ERR_UNKNOWN = 21,        // an exception that carried no code
};

// Ini service (platform/q9sys/Q9Ini.h).
enum : uint32_t
{
    Q9INI_S_DEFAULT_REPLACED = 0x4000, // success: an earlier default ini was replaced
    Q9INI_E_OPEN = 0x4001,             // the file cannot be opened or read
    Q9INI_E_BAD_HANDLE = 0x4002,       // the handle is not an open ini file
    Q9INI_E_BAD_ARG = 0x4003,          // a null or malformed argument
    Q9INI_E_WRITE = 0x4004,            // the file cannot be written
};

// Log service (platform/q9sys/Q9Log.h).
enum : uint32_t
{
    Q9LOG_S_NOTE = 0x5000,       // success with a note: see Q9LogCustOpenEx and Q9LogOpenEx
    Q9LOG_E_OPEN = 0x5001,       // the log file cannot be opened
    Q9LOG_E_BAD_HANDLE = 0x5002, // the handle is not an open log
    Q9LOG_E_BAD_ARG = 0x5003,    // a null argument
    Q9LOG_E_BAD_INI = 0x5004,    // the ini handle is not an open ini file
    Q9LOG_E_WRITE = 0x5005,      // writing or flushing the log file failed
    Q9LOG_E_NO_MEMORY = 0x5006,  // a line could not be made for want of memory: it was skipped
};

// Time parsing (platform/q9sys/Q9Time.h).
enum : uint32_t
{
    Q9TIME_E_FORMAT = 0x6001, // the text is not a date-time
};

// The description text of a status code, or null for a code the table does
// not know. The texts are static and never freed.
const char* Q9ErrGetDescrStr(uint32_t code);
