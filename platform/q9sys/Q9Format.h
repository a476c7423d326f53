// The formatting wrapper of the system library: printf-style formatting that
// understands the Windows forms %I64d, %I64i, %I64u, %I64x, %I64X, %I64o
// (64-bit values), %I32d... (32-bit) and %Id... (pointer-sized), and hands
// everything else to vsnprintf. Every text built from a Windows-style format
// (log lines, exception messages) goes through it.
//
// Numbers are formatted and read in the "C" locale whatever locale the
// process or the calling thread has: a host that sets a comma-decimal locale
// must not change one byte of a file, a report or an interface text.
#pragma once

#include <locale.h>

#include <cstdarg>
#include <cstddef>
#include <string>

// Formats into buf (size bytes, always zero-terminated when size > 0; a
// longer text is cut). Returns the length the whole text needs, without the
// zero, or a negative value when the format is bad, as vsnprintf does (and
// when a format with a Windows form cannot be rewritten for want of memory).
int Q9FormatV(char* buf, size_t size, const char* fmt, va_list ap) noexcept;
int Q9Format(char* buf, size_t size, const char* fmt, ...);

// The whole formatted text as a string (empty for a bad format);
// std::bad_alloc when memory runs out.
std::string Q9FormatStrV(const char* fmt, va_list ap);
std::string Q9FormatStr(const char* fmt, ...);
// The same into out, throwing nothing: false, out unspecified, when the
// text cannot be made for want of memory (a log line that is then skipped);
// true with the empty text for a bad format.
bool Q9FormatStrTo(std::string& out, const char* fmt, va_list ap) noexcept;

// strtod in the "C" locale: a decimal point, never a comma, whatever the
// locale of the process.
double Q9StrToD(const char* text, char** end);

// The process-wide "C" locale object (created once, never freed), for the
// *_l functions of libc; (locale_t)0 only when libc could not create it.
locale_t Q9CLocale();

// The format with the Windows length forms rewritten for libc; exposed for
// tests and for callers that hand formats to other printf-style functions.
std::string Q9FormatToLibc(const char* fmt);
