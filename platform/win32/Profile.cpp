/*
 * Looks values up in ini files. FindValue scans a file line by line for the first section and key
 * whose names match and returns the raw value text. The two profile functions turn that text into
 * an integer or copy it out, falling back to the caller's default. The only shared state is the
 * test recorder, which FindValue calls before each lookup.
 */
#include "platform/win32/Profile.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>

namespace
{

Q9ProfileKeyRecorder g_recorder = nullptr; // see Q9ProfileTestRecordKeys
void* g_recorderContext = nullptr;

std::string_view Trim(std::string_view s)
{
    // getline has already removed '\n'; dropping '\r' makes CRLF files read the same as LF files.
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
    {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        // Only A..Z fold; every other byte, including those above 0x7F, must match exactly.
        if (x >= 'A' && x <= 'Z')
            x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// The value of section/key in the file; false when the file, the section or
// the key is missing.
bool FindValue(const char* fileName, std::string_view section, std::string_view key, std::string* value)
{
    // Called before the file is opened, so lookups in missing files are recorded as well.
    if (g_recorder)
        g_recorder(g_recorderContext, fileName, std::string(section).c_str(), std::string(key).c_str());
    std::ifstream in(fileName, std::ios::binary);
    if (!in)
        return false;
    std::string line;
    bool first = true;
    bool inSection = false;
    bool sectionSeen = false;
    while (std::getline(in, line))
    {
        std::string_view l = line;
        // A UTF-8 byte order mark is dropped only from the first line.
        if (first && l.substr(0, 3) == "\xEF\xBB\xBF")
            l.remove_prefix(3);
        first = false;
        l = Trim(l);
        if (l.empty() || l.front() == ';')
            continue;
        if (l.front() == '[')
        {
            if (inSection)
                return false; // only the first section of the name counts
            const size_t close = l.find(']');
            // Without a ']' the rest of the line is the name; "[ Main ]" gives Main.
            const std::string_view name = Trim(l.substr(1, close == std::string_view::npos ? l.npos : close - 1));
            inSection = !sectionSeen && SameName(name, section);
            sectionSeen = sectionSeen || inSection;
            continue;
        }
        if (!inSection)
            continue;
        const size_t eq = l.find('=');
        // Lines in the section that have no '=' are skipped.
        if (eq == std::string_view::npos || !SameName(Trim(l.substr(0, eq)), key))
            continue;
        std::string_view v = Trim(l.substr(eq + 1));
        // Quotes are removed only as a pair at both ends: "a" in quotes gives a, while a lone '"'
        // stays.
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"')
            v = v.substr(1, v.size() - 2);
        value->assign(v);
        return true;
    }
    return false;
}

} // namespace

void Q9ProfileTestRecordKeys(Q9ProfileKeyRecorder recorder, void* context)
{
    g_recorder = recorder;
    g_recorderContext = context;
}

UINT GetPrivateProfileIntA(LPCSTR appName, LPCSTR keyName, INT defaultValue, LPCSTR fileName)
{
    std::string value;
    if (!appName || !keyName || !fileName || !FindValue(fileName, appName, keyName, &value) || value.empty())
        return static_cast<UINT>(defaultValue);
    size_t i = 0;
    bool negative = false;
    // Only one sign is read; "+" alone gives 0, not the default, because the value is not empty.
    if (value[i] == '+' || value[i] == '-')
        negative = value[i++] == '-';
    int64_t n = 0;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i)
    {
        n = n * 10 + (value[i] - '0');
        // Clamping at INT_MAX + 1 keeps n from overflowing and still lets -2147483648 come out
        // exact; 3000000000 clamps to 2147483648 and then to INT_MAX below.
        if (n > static_cast<int64_t>(INT_MAX) + 1)
            n = static_cast<int64_t>(INT_MAX) + 1;
    }
    if (negative)
        n = -n;
    if (n > INT_MAX)
        n = INT_MAX;
    // A negative value keeps its bit pattern: -1 returns 0xFFFFFFFF.
    return static_cast<UINT>(static_cast<int32_t>(n));
}

DWORD GetPrivateProfileStringA(LPCSTR appName, LPCSTR keyName, LPCSTR defaultValue, LPSTR returnedString, DWORD size,
                               LPCSTR fileName)
{
    if (!returnedString || size == 0)
        return 0;
    // The buffer is emptied first, so it holds a string even when a null name makes the call
    // return 0.
    returnedString[0] = '\0';
    if (!appName || !keyName || !fileName)
        return 0;
    std::string value;
    if (!FindValue(fileName, appName, keyName, &value))
        value = defaultValue ? defaultValue : "";
    // Example: size 4 and the value hello copy hel and return 3.
    const size_t n = std::min<size_t>(value.size(), size - 1);
    value.copy(returnedString, n);
    returnedString[n] = '\0';
    return static_cast<DWORD>(n);
}
