#include "platform/q9sys/Q9Format.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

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

int Q9FormatV(char* buf, size_t size, const char* fmt, va_list ap)
{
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
    std::string f = Q9FormatToLibc(fmt);
    return std::vsnprintf(buf, size, f.c_str(), ap);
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
    char small[512];
    va_list ap2;
    va_copy(ap2, ap);
    int n = Q9FormatV(small, sizeof small, fmt, ap);
    if (n < 0)
    {
        va_end(ap2);
        return std::string();
    }
    if (static_cast<size_t>(n) < sizeof small)
    {
        va_end(ap2);
        return std::string(small, static_cast<size_t>(n));
    }
    std::string out(static_cast<size_t>(n) + 1, '\0');
    Q9FormatV(out.data(), out.size(), fmt, ap2);
    va_end(ap2);
    out.resize(static_cast<size_t>(n));
    return out;
}

std::string Q9FormatStr(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    std::string s = Q9FormatStrV(fmt, ap);
    va_end(ap);
    return s;
}
