// Text that came from outside (a caller's code, a name read from a file, a
// field of a server's reply) as a log line or an error text shows it: one
// line of printable windows-1251 text, of a bounded length.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The longest text shown, in characters of the shown form, and the mark
// that follows a text cut to it.
constexpr size_t Q9PRINTABLE_MAX_SHOWN = 64;
constexpr char Q9PRINTABLE_CUT_MARK[] = "...";

// The text with each byte that is no printable windows-1251 character
// written as "\xNN" (two upper-case hex digits): the control bytes 0x00-0x1F,
// 0x7F, and 0x98, which windows-1251 leaves undefined. Every other byte stays
// as it is, the Cyrillic letters and the signs of 0x80-0xFF included, so a
// printable text is shown unchanged. A backslash is written "\x5C" where an
// 'x' follows it, so that every "\x" shown begins an escape and the shown
// form reads back unambiguously; any other backslash (a path's, say) stays.
// When the shown form would be longer than Q9PRINTABLE_MAX_SHOWN characters,
// it ends with the last whole character or escape that fits, followed by
// Q9PRINTABLE_CUT_MARK.
std::string Q9PrintableText(std::string_view text);

// The text as Q9PrintableText shows it, never cut: for a name the reader
// has to find again (a file's path).
std::string Q9PrintableWhole(std::string_view text);
