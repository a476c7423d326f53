#include "calc/ReportFormat.h"

#include <cstdarg>
#include <cstring>

#include "base/BCD.h"
#include "platform/q9sys/Q9Format.h"

namespace
{

// Formats into a fixed buffer of N bytes (the terminating zero included), in
// the "C" locale whatever locale the host set (a decimal point, never a comma).
// The buffer is never overrun: a text that does not fit (a double of about
// 1e97 or more) is formatted again into a string of its full length, so a
// huge value is printed whole instead of cut into a different number.
template <size_t N>
std::string FormatBounded(const char* format, ...) __attribute__((format(printf, 1, 2)));

template <size_t N>
std::string FormatBounded(const char* format, ...)
{
    char buffer[N];
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int length = Q9FormatV(buffer, sizeof buffer, format, args);
    va_end(args);
    std::string text;
    if (length < 0)
    {
        // An encoding failure cannot come from the formats used here; keep
        // what the buffer holds rather than fail a report.
        text = buffer;
    }
    else if (static_cast<size_t>(length) < sizeof buffer)
    {
        text.assign(buffer, static_cast<size_t>(length));
    }
    else
    {
        text.resize(static_cast<size_t>(length));
        Q9FormatV(text.data(), text.size() + 1, format, again);
    }
    va_end(again);
    return text;
}

// The buffers of the report's numbers: a 32-bit integer; a double with its
// fraction digits (the text of a larger one is made whole by FormatBounded);
// a date.
constexpr size_t kIntegerBuffer = 16;
constexpr size_t kDoubleBuffer = 112;
constexpr size_t kDateBuffer = 64;

} // namespace

std::string UIntToString(uint64_t value)
{
    const int32_t low = static_cast<int32_t>(static_cast<uint32_t>(value));
    return FormatBounded<kIntegerBuffer>("%d", low);
}

std::string DoubleToString5(double value)
{
    std::string text = FormatBounded<kDoubleBuffer>("%.5f", value);
    if (text == "-0.00000")
        text = "0.00000";
    return text;
}

std::string DoubleToString12(double value)
{
    return FormatBounded<kDoubleBuffer>("%.12f", value);
}

std::string DateToString(const CQ9DateTime& value)
{
    return FormatBounded<kDateBuffer>("%02u-%02u-%04u", static_cast<unsigned>(value.day),
                                      static_cast<unsigned>(value.month), static_cast<unsigned>(value.year));
}

std::string BCDToString5(const Q9BCDII& value)
{
    return BCDToString(value, 5);
}
