/*
 * Turns outside text into one bounded printable line. Shown walks the bytes once and writes each
 * control byte, 0x7F, 0x98, or a backslash followed by 'x' as a \xNN escape. Before each character
 * or escape it checks whether that would pass the limit, and if so appends the cut mark and stops.
 * Q9PrintableText uses Q9PRINTABLE_MAX_SHOWN; Q9PrintableWhole passes 0, which turns cutting off.
 */
#include "platform/q9sys/Q9Printable.h"

namespace
{

bool Escaped(unsigned char ch)
{
    return ch < 0x20 || ch == 0x7F || ch == 0x98;
}

// The shown form, cut to limit characters (none when limit is 0).
std::string Shown(std::string_view text, size_t limit)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string shown;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const unsigned char ch = static_cast<unsigned char>(text[i]);
        const bool escaped = Escaped(ch) || (ch == '\\' && i + 1 < text.size() && text[i + 1] == 'x');
        // The limit counts only whole pieces, so the cut mark comes on top of it. With limit 64
        // and 62 characters shown, a 4-character escape would reach 66, so "..." is appended
        // instead and the result is 65 long.
        if (limit && shown.size() + (escaped ? 4 : 1) > limit)
        {
            shown += Q9PRINTABLE_CUT_MARK;
            break;
        }
        if (escaped)
        {
            shown += "\\x";
            shown += kHex[ch >> 4];
            shown += kHex[ch & 0x0F];
        }
        else
            shown += static_cast<char>(ch);
    }
    return shown;
}

} // namespace

std::string Q9PrintableText(std::string_view text)
{
    return Shown(text, Q9PRINTABLE_MAX_SHOWN);
}

std::string Q9PrintableWhole(std::string_view text)
{
    return Shown(text, 0);
}
