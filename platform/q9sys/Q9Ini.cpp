#include "platform/q9sys/Q9Ini.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "platform/q9sys/Q9Err.h"
#include "platform/q9sys/Q9Format.h"

namespace
{

struct IniFile
{
    // folded section name -> (folded key -> value)
    std::map<std::string, std::map<std::string, std::string>> sections;
};

std::mutex g_mutex;
std::set<IniFile*>* g_live = new std::set<IniFile*>; // open custom handles
IniFile* g_default = nullptr;

unsigned char FoldChar(unsigned char c)
{
    if (c >= 'A' && c <= 'Z')
        return static_cast<unsigned char>(c + 32);
    if (c >= 0xC0 && c <= 0xDF)
        return static_cast<unsigned char>(c + 32); // windows-1251
    if (c == 0xA8)
        return 0xB8;
    return c;
}

std::string Fold(const char* s)
{
    std::string out;
    if (!s)
        return out;
    for (; *s; ++s)
        out += static_cast<char>(FoldChar(static_cast<unsigned char>(*s)));
    return out;
}

std::string Trim(const std::string& s)
{
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t'))
        ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r'))
        --e;
    return s.substr(b, e - b);
}

bool ReadFile(const char* file, std::string& text)
{
    FILE* f = std::fopen(file, "rb");
    if (!f)
        return false;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        text.append(buf, n);
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

std::unique_ptr<IniFile> Parse(const std::string& text)
{
    auto ini = std::make_unique<IniFile>();
    auto* current = &ini->sections[""];
    size_t pos = 0;
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        pos = 3; // a byte-order mark
    while (pos < text.size())
    {
        size_t eol = text.find('\n', pos);
        if (eol == std::string::npos)
            eol = text.size();
        std::string line = Trim(text.substr(pos, eol - pos));
        pos = eol + 1;
        if (line.empty() || line[0] == ';')
            continue;
        if (line[0] == '[')
        {
            size_t close = line.find(']');
            if (close == std::string::npos)
                continue; // not a header: ignored
            current = &ini->sections[Fold(Trim(line.substr(1, close - 1)).c_str())];
            continue;
        }
        size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        std::string key = Fold(Trim(line.substr(0, eq)).c_str());
        std::string value = Trim(line.substr(eq + 1));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        current->emplace(key, value); // the first of equal keys wins
    }
    return ini;
}

uint32_t Load(const char* file, std::unique_ptr<IniFile>& out)
{
    if (!file)
        return Q9INI_E_BAD_ARG;
    std::string text;
    if (!ReadFile(file, text))
        return Q9INI_E_OPEN;
    out = Parse(text);
    return 0;
}

// The ini behind a handle, or null; call under g_mutex.
IniFile* Resolve(void* handle)
{
    if (handle == Q9INI_DEFAULT_HANDLE)
        return g_default;
    auto* ini = static_cast<IniFile*>(handle);
    return g_live->count(ini) ? ini : nullptr;
}

// Looks a key up; call under g_mutex.
const std::string* Find(void* handle, const char* section, const char* key)
{
    IniFile* ini = Resolve(handle);
    if (!ini || !key)
        return nullptr;
    auto s = ini->sections.find(Fold(section));
    if (s == ini->sections.end())
        return nullptr;
    auto k = s->second.find(Fold(key));
    return k == s->second.end() ? nullptr : &k->second;
}

} // namespace

uint32_t Q9IniCustOpen(void** handle, const char* file)
{
    if (!handle)
        return Q9INI_E_BAD_ARG;
    std::unique_ptr<IniFile> ini;
    uint32_t st = Load(file, ini);
    if (st)
        return st;
    std::lock_guard<std::mutex> lock(g_mutex);
    g_live->insert(ini.get());
    *handle = ini.release();
    return 0;
}

uint32_t Q9IniOpen(const char* file)
{
    std::unique_ptr<IniFile> ini;
    uint32_t st = Load(file, ini);
    if (st)
        return st;
    std::lock_guard<std::mutex> lock(g_mutex);
    bool replaced = g_default != nullptr;
    delete g_default;
    g_default = ini.release();
    return replaced ? static_cast<uint32_t>(Q9INI_S_DEFAULT_REPLACED) : 0u;
}

uint32_t Q9IniCustGetStr(void* handle, char* buffer, uint32_t size, const char* section, const char* key,
                         const char* defaultValue)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    const std::string* v = Find(handle, section, key);
    const char* text = v ? v->c_str() : (defaultValue ? defaultValue : "");
    size_t len = v ? v->size() : std::strlen(text);
    if (buffer && size > 0)
    {
        size_t n = len < size - 1 ? len : size - 1;
        std::memcpy(buffer, text, n);
        buffer[n] = 0;
    }
    return len + 1 > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(len + 1);
}

int32_t Q9IniCustGetInt(void* handle, const char* section, const char* key, int32_t defaultValue)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    const std::string* v = Find(handle, section, key);
    if (!v)
        return defaultValue;
    const char* s = v->c_str();
    char* end = nullptr;
    errno = 0;
    // A number is read the same in every locale (spaces, signs and digits of "C").
    long long n = Q9CLocale() ? strtoll_l(s, &end, 10, Q9CLocale()) : std::strtoll(s, &end, 10);
    if (end == s)
        return defaultValue;
    if (n > INT32_MAX)
        return INT32_MAX;
    if (n < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(n);
}

bool Q9IniCustIsOpen(void* handle)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return Resolve(handle) != nullptr;
}

uint32_t Q9IniCustClose(void* handle)
{
    if (!handle)
        return 0;
    std::lock_guard<std::mutex> lock(g_mutex);
    if (handle == Q9INI_DEFAULT_HANDLE)
    {
        delete g_default;
        g_default = nullptr;
        return 0;
    }
    auto* ini = static_cast<IniFile*>(handle);
    if (!g_live->erase(ini))
        return Q9INI_E_BAD_HANDLE;
    delete ini;
    return 0;
}

void Q9IniTestReset()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    delete g_default;
    g_default = nullptr;
}
