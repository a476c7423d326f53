/*
 * Integers are scanned by hand: AttributeToLong and IntegerInRange share one digit loop that
 * clamps the running value at each step, so no digit count can overflow. Real numbers go through
 * Q9StrToD. IsWholeInteger and IsWholeReal accept a text only when nothing but blanks follows what
 * the conversions would read. EqualsNoCase folds only ASCII letters. None of these functions keeps
 * state, and each treats a null text as empty or false rather than reading through it.
 */
#include "serverlink/ReplyValues.h"

#include <limits>

#include "platform/q9sys/Q9Format.h"

namespace
{

bool IsBlank(char c)
{
    // These are the six characters isspace accepts in the "C" locale; unlike IsWhiteSpace in the
    // header, this also skips vertical tab and form feed.
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

const char* SkipBlanks(const char* p)
{
    while (IsBlank(*p))
        ++p;
    return p;
}

} // namespace

int32_t AttributeToLong(const char* text)
{
    if (!text)
        return 0;
    const char* p = SkipBlanks(text);
    bool negative = false;
    if (*p == '+' || *p == '-')
    {
        negative = *p == '-';
        ++p;
    }
    // Digits beyond the range only keep the value at its limit.
    const int64_t limit = negative ? -static_cast<int64_t>(std::numeric_limits<int32_t>::min())
                                   : static_cast<int64_t>(std::numeric_limits<int32_t>::max());
    int64_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
    {
        value = value * 10 + (*p - '0');
        if (value > limit)
            value = limit;
    }
    // For a negative text the limit is 2147483648, so "-2147483649" clamps to 2147483648 and
    // negates to -2147483648; a positive text clamps at 2147483647. Clamping after every digit
    // keeps value*10+9 far inside int64.
    return static_cast<int32_t>(negative ? -value : value);
}

double AttributeToReal(const char* text)
{
    return text ? Q9StrToD(text, nullptr) : 0.0;
}

std::string GetXmlAttribute(const xml_dom::XmlReader& reader, const char* name)
{
    const char* value = reader.GetAttribute(name);
    return value ? std::string(value) : std::string();
}

bool EqualsNoCase(const char* a, const char* b)
{
    for (;; ++a, ++b)
    {
        char x = *a, y = *b;
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
        // This is checked only after the compare, so both strings end here together; a shorter
        // string fails at the compare while the other still has a character.
        if (x == '\0')
            return true;
    }
}

bool IsWholeInteger(const char* text)
{
    if (!text)
        return false;
    const char* p = SkipBlanks(text);
    if (*p == '+' || *p == '-')
        ++p;
    const char* digits = p;
    while (*p >= '0' && *p <= '9')
        ++p;
    // At least one digit is required, so "+" or "   " is rejected; blanks may follow, so " 42 "
    // passes while "42x" fails.
    return p != digits && *SkipBlanks(p) == '\0';
}

bool IsWholeReal(const char* text)
{
    if (!text)
        return false;
    const char* start = SkipBlanks(text);
    char* end = nullptr;
    Q9StrToD(start, &end);
    // An end at start means Q9StrToD read no number; blanks were skipped first, so the comparison
    // is against the first non-blank character.
    return end != nullptr && end != start && *SkipBlanks(end) == '\0';
}

bool IntegerInRange(const char* text, int64_t min, int64_t max)
{
    // A null text reads as empty, giving value 0, so null passes whenever 0 lies in [min, max].
    const char* p = SkipBlanks(text ? text : "");
    bool negative = false;
    if (*p == '+' || *p == '-')
    {
        negative = *p == '-';
        ++p;
    }
    // Far beyond any field's range, and far from overflowing.
    const int64_t limit = int64_t{1} << 40;
    int64_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
    {
        value = value * 10 + (*p - '0');
        if (value > limit)
            value = limit;
    }
    if (negative)
        value = -value;
    // The clamp is 2^40 = 1099511627776, so "9999999999" stays 9999999999 and fails [0,
    // 2147483647], where AttributeToLong would have clamped it into range.
    return value >= min && value <= max;
}
