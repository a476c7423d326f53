/*
 * Registers and unregisters an in-process server from a table of Q9RegEntry. Prepare first
 * resolves every entry's %NAME% replacements into Entry records, rejecting the whole table before
 * the registry is touched. InOneUpdate then opens the classes root inside one
 * Q9RegBeginUpdate/Q9RegEndUpdate pair and runs Write, which goes through the entries in order, or
 * Remove, which goes in reverse. The first registry failure stops the walk and is returned as an
 * HRESULT.
 */
#include "platform/com/Registrar.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/win32/Registry.h"
#include "platform/win32/Win32Path.h"

namespace
{

// The text with its %NAME% replacements made; false for an unknown name or
// a lone '%'.
bool Substitute(const char* text, const Q9RegReplacement* repl, size_t n, std::string* out)
{
    out->clear();
    if (!text)
        return true;
    // With MODULE mapped to c:\s.dll, "%MODULE%,1" gives "c:\s.dll,1" and "100%%" gives "100%",
    // while "50%" fails for lack of a closing '%'. A null text yields an empty string and
    // succeeds.
    for (const char* p = text; *p; ++p)
    {
        if (*p != '%')
        {
            *out += *p;
            continue;
        }
        const char* end = std::strchr(p + 1, '%');
        if (!end)
            return false;
        const std::string name(p + 1, end);
        if (name.empty())
            *out += '%';
        else
        {
            const Q9RegReplacement* r =
                std::find_if(repl, repl + n, [&](const Q9RegReplacement& x) { return x.name && name == x.name; });
            // A listed name whose value is null fails like an unknown name.
            if (r == repl + n || !r->value)
                return false;
            *out += r->value;
        }
        // Skips to the closing '%'; the loop's ++p then moves past it.
        p = end;
    }
    return true;
}

struct Entry
{
    std::string key;
    std::string valueName;
    std::string value;
    bool hasValue;
    DWORD flags;
};

HRESULT Prepare(const Q9RegEntry* entries, size_t count, const Q9RegReplacement* repl, size_t n,
                std::vector<Entry>* out)
{
    if (!entries && count != 0)
        return E_INVALIDARG;
    for (size_t i = 0; i < count; ++i)
    {
        Entry e;
        // Taken from the pointer, not the text: a value of "" still writes an empty string, while
        // a null one writes none.
        e.hasValue = entries[i].value != nullptr;
        e.flags = entries[i].flags;
        // An entry whose key is null or substitutes to an empty string is refused, as is any
        // failed substitution.
        if (!entries[i].key || !Substitute(entries[i].key, repl, n, &e.key) || e.key.empty() ||
            !Substitute(entries[i].valueName, repl, n, &e.valueName) ||
            !Substitute(entries[i].value, repl, n, &e.value))
            return E_INVALIDARG;
        out->push_back(std::move(e));
    }
    return S_OK;
}

HRESULT FromWin32(LONG r)
{
    return r == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(r);
}

LONG OpenRoot(BOOL perUser, HKEY* root)
{
    return RegCreateKeyExA(perUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE, "Software\\Classes", 0, nullptr,
                           REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, root, nullptr);
}

LONG Write(HKEY root, const std::vector<Entry>& entries)
{
    std::set<std::string> replaced;
    for (const Entry& e : entries)
    {
        // The set makes the delete happen once per key, at its first entry, so later entries of
        // the same key add to what was just written.
        if ((e.flags & Q9REG_REPLACE_KEY) && replaced.insert(e.key).second)
        {
            const LONG r = RegDeleteTreeA(root, e.key.c_str());
            // A key that does not exist yet is no failure.
            if (r != ERROR_SUCCESS && r != ERROR_FILE_NOT_FOUND)
                return r;
        }
        HKEY key;
        LONG r = RegCreateKeyExA(root, e.key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                                 &key, nullptr);
        if (r != ERROR_SUCCESS)
            return r;
        if (e.hasValue)
            r = RegSetValueExA(key, e.valueName.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(e.value.c_str()),
                               static_cast<DWORD>(e.value.size() + 1));
        RegCloseKey(key);
        if (r != ERROR_SUCCESS)
            return r;
    }
    return ERROR_SUCCESS;
}

LONG Remove(HKEY root, const std::vector<Entry>& entries)
{
    // Entries are undone in the reverse of the order in which Write made them.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
    {
        LONG r;
        if (it->flags & Q9REG_KEEP_KEY)
        {
            // A kept key with no listed value has nothing to remove.
            if (!it->hasValue)
                continue;
            HKEY key;
            r = RegOpenKeyExA(root, it->key.c_str(), 0, KEY_ALL_ACCESS, &key);
            if (r == ERROR_SUCCESS)
            {
                r = RegDeleteValueA(key, it->valueName.c_str());
                RegCloseKey(key);
            }
        }
        else
            r = RegDeleteTreeA(root, it->key.c_str());
        // A key or value already gone returns ERROR_FILE_NOT_FOUND, which is passed over.
        if (r != ERROR_SUCCESS && r != ERROR_FILE_NOT_FOUND)
            return r;
    }
    return ERROR_SUCCESS;
}

template <typename F>
HRESULT InOneUpdate(BOOL perUser, F work)
{
    LONG r = Q9RegBeginUpdate();
    if (r != ERROR_SUCCESS)
        return FromWin32(r);
    HKEY root;
    r = OpenRoot(perUser, &root);
    if (r == ERROR_SUCCESS)
    {
        r = work(root);
        RegCloseKey(root);
    }
    // TRUE only when opening the root and the work both succeeded; the work's error is returned in
    // preference to the end's.
    const LONG end = Q9RegEndUpdate(r == ERROR_SUCCESS ? TRUE : FALSE);
    return FromWin32(r != ERROR_SUCCESS ? r : end);
}

} // namespace

HRESULT Q9RegisterEntries(const Q9RegEntry* entries, size_t count, const Q9RegReplacement* replacements,
                          size_t replacementCount, BOOL perUser)
{
    std::vector<Entry> list;
    const HRESULT hr = Prepare(entries, count, replacements, replacementCount, &list);
    if (FAILED(hr))
        return hr;
    return InOneUpdate(perUser, [&](HKEY root) { return Write(root, list); });
}

HRESULT Q9UnregisterEntries(const Q9RegEntry* entries, size_t count, const Q9RegReplacement* replacements,
                            size_t replacementCount, BOOL perUser)
{
    std::vector<Entry> list;
    const HRESULT hr = Prepare(entries, count, replacements, replacementCount, &list);
    if (FAILED(hr))
        return hr;
    return InOneUpdate(perUser, [&](HKEY root) { return Remove(root, list); });
}

DWORD Q9GetModulePath(const void* addressInModule, char* buffer, DWORD size)
{
    const HMODULE module = Q9GetModuleFromAddress(addressInModule);
    if (!module)
        return 0;
    const DWORD n = GetModuleFileNameA(module, buffer, size);
    // GetModuleFileNameA returns size when the path was truncated, so a result that fills the
    // buffer counts as failure.
    return n < size ? n : 0;
}
