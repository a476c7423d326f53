#include "platform/q9sys/Q9Format.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace
{

// Switches the calling thread to the "C" locale for its lifetime and back to
// what the thread had before (its own locale or the global one).
class CLocaleScope
{
public:
    CLocaleScope() : m_old(Q9CLocale() ? uselocale(Q9CLocale()) : static_cast<locale_t>(0)) {}
    ~CLocaleScope()
    {
        if (m_old)
            uselocale(m_old);
    }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    locale_t m_old;
};

bool IsIntConversion(char c)
{
    return c == 'd' || c == 'i' || c == 'u' || c == 'x' || c == 'X' || c == 'o';
}

// True when some directive may use a Windows length form; such formats are
// rewritten, all others go to libc unchanged.
bool NeedsRewrite(const char* fmt)
{
    const char* pct = std::strchr(fmt, '%');
    return pct && std::strchr(pct, 'I');
}

} // namespace

// glibc hands out its built-in "C" locale object here, so this does not fail
// in practice; the callers still cope with a null object.
locale_t Q9CLocale()
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return c;
}

double Q9StrToD(const char* text, char** end)
{
    const locale_t c = Q9CLocale();
    return c ? strtod_l(text, end, c) : std::strtod(text, end);
}

std::string Q9FormatToLibc(const char* fmt)
{
    std::string out;
    if (!fmt)
        return out;
    out.reserve(std::strlen(fmt) + 8);
    const char* p = fmt;
    while (*p)
    {
        if (*p != '%')
        {
            out += *p++;
            continue;
        }
        out += *p++; // '%'
        if (*p == '%')
        {
            out += *p++;
            continue;
        }
        // flags, width, precision
        while (*p && std::strchr("-+ #0'", *p))
            out += *p++;
        while (*p && ((*p >= '0' && *p <= '9') || *p == '*'))
            out += *p++;
        if (*p == '.')
        {
            out += *p++;
            while (*p && ((*p >= '0' && *p <= '9') || *p == '*'))
                out += *p++;
        }
        if (p[0] == 'I' && p[1] == '6' && p[2] == '4' && IsIntConversion(p[3]))
        {
            out += "ll";
            p += 3;
        }
        else if (p[0] == 'I' && p[1] == '3' && p[2] == '2' && IsIntConversion(p[3]))
        {
            p += 3;
        }
        else if (p[0] == 'I' && IsIntConversion(p[1]))
        {
            out += 'z';
            p += 1;
        }
        // the length modifier and conversion character, unchanged
        while (*p && std::strchr("hlLqjzt", *p))
            out += *p++;
        if (*p)
            out += *p++;
    }
    return out;
}

namespace
{

// What a formatting gave beyond vsnprintf's result.
enum class EFormat
{
    done,
    no_memory
};

// Q9FormatV, telling a format that could not be rewritten for want of
// memory (negative result, empty text) from a bad one.
int FormatV(char* buf, size_t size, const char* fmt, va_list ap, EFormat& how) noexcept
{
    how = EFormat::done;
    if (!fmt)
    {
        if (buf && size)
            buf[0] = 0;
        return -1;
    }
    CLocaleScope c;
    // Formats without a Windows form (the usual case) go straight through.
    if (!NeedsRewrite(fmt))
        return std::vsnprintf(buf, size, fmt, ap);
    std::string f;
    try
    {
        f = Q9FormatToLibc(fmt);
    }
    catch (...)
    {
        how = EFormat::no_memory;
        if (buf && size)
            buf[0] = 0;
        return -1;
    }
    return std::vsnprintf(buf, size, f.c_str(), ap);
}

// The whole text into out; false when memory ran out.
bool FormatStr(std::string& out, const char* fmt, va_list ap)
{
    char small[512];
    va_list ap2;
    va_copy(ap2, ap);
    EFormat how;
    int n = FormatV(small, sizeof small, fmt, ap, how);
    if (n < 0)
    {
        va_end(ap2);
        out.clear();
        return how == EFormat::done;
    }
    if (static_cast<size_t>(n) < sizeof small)
    {
        va_end(ap2);
        out.assign(small, static_cast<size_t>(n));
        return true;
    }
    struct SEnd
    {
        va_list& ap;
        ~SEnd() { va_end(ap); }
    } end{ap2};
    out.assign(static_cast<size_t>(n) + 1, '\0');
    if (FormatV(out.data(), out.size(), fmt, ap2, how) < 0 && how == EFormat::no_memory)
        return false;
    out.resize(static_cast<size_t>(n));
    return true;
}

} // namespace

int Q9FormatV(char* buf, size_t size, const char* fmt, va_list ap) noexcept
{
    EFormat how;
    return FormatV(buf, size, fmt, ap, how);
}

int Q9Format(char* buf, size_t size, const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    int n = Q9FormatV(buf, size, fmt, ap);
    va_end(ap);
    return n;
}

std::string Q9FormatStrV(const char* fmt, va_list ap)
{
    std::string out;
    if (!FormatStr(out, fmt, ap))
        throw std::bad_alloc();
    return out;
}

bool Q9FormatStrTo(std::string& out, const char* fmt, va_list ap) noexcept
{
    try
    {
        return FormatStr(out, fmt, ap);
    }
    catch (...)
    {
        return false;
    }
}

std::string Q9FormatStr(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    std::string s = Q9FormatStrV(fmt, ap);
    va_end(ap);
    return s;
}
