#pragma once

// Value-to-text conversions of the calculation reports. Every number of a
// report attribute goes through one of these, so the reports print the same
// value the same way wherever it appears.

#include <cstdint>
#include <string>

#include "base/DateTime.h"
#include "platform/q9sys/Q9BCDII.h"

// "%d" of the low 32 bits of the value read as a signed integer, so 2^32 - 1
// prints -1 and 2^32 prints 0.
std::string UIntToString(uint64_t value);

// "%.5f"; a text of exactly "-0.00000" (a negative value that rounds to zero,
// or a negative zero) is returned as "0.00000".
std::string DoubleToString5(double value);

// "%.12f"; a negative zero keeps its sign.
std::string DoubleToString12(double value);

// "%02u-%02u-%04u" of day, month and year, in that order.
std::string DateToString(const CQ9DateTime& value);

// The decimal's own text with 5 fraction digits; a decimal the platform
// cannot format raises tq4base::CQ9Error.
std::string BCDToString5(const Q9BCDII& value);
