#include "platform/q9sys/Q9Err.h"
#include "platform/q9sys/Q9BCDII.h"

#include <cstddef>

namespace {

struct ErrText {
  uint32_t code;
  const char* text;
};

// The one table of error texts of every platform stand-in. Keep it a plain
// list: to add a status, add one line.
const ErrText kErrTexts[] = {
    // Codes of the system's own exceptions.
    {Q9ERR_NO_MEMORY, "Not enough memory"},
    {Q9ERR_INVALID_ARG, "Invalid argument"},
    {Q9ERR_INTERNAL, "Internal error"},
    {Q9ERR_OVERFLOW, "Decimal division by zero"},  // decimal status bit 0
    {Q9ERR_UNKNOWN, "Unknown error"},

    // Ini service.
    {Q9INI_S_DEFAULT_REPLACED, "Default ini file replaced"},
    {Q9INI_E_OPEN, "Cannot open ini file"},
    {Q9INI_E_BAD_HANDLE, "Invalid ini file handle"},
    {Q9INI_E_BAD_ARG, "Invalid ini file argument"},

    // Log service.
    {Q9LOG_S_NOTE, "Log opened without a file or replaced"},
    {Q9LOG_E_OPEN, "Cannot open log file"},
    {Q9LOG_E_BAD_HANDLE, "Invalid log handle"},
    {Q9LOG_E_BAD_ARG, "Invalid log argument"},
    {Q9LOG_E_BAD_INI, "Log settings: ini file is not open"},
    {Q9LOG_E_WRITE, "Cannot write log file"},

    // Time parsing.
    {Q9TIME_E_FORMAT, "Invalid date-time text"},

    // Decimal formatting statuses passed through as codes (Q9BCDII.h).
    {Q9BCD_ST_BADVALUE, "Decimal value is not initialised or is corrupt"},
    {Q9BCD_ST_TOOLONG, "Decimal text is longer than 63 characters"},
    {Q9BCD_ST_INVALID, "Invalid decimal argument"},
};

}  // namespace

const char* Q9ErrGetDescrStr(uint32_t code) {
  for (const ErrText& e : kErrTexts) {
    if (e.code == code) return e.text;
  }
  return nullptr;
}
