/*
 * Each public call reads one default value under HKEY_CLASSES_ROOT through ReadDefault. A registry
 * that cannot be read (ERROR_BADDB, ERROR_CANTREAD) becomes REGDB_E_READREGDB; any other miss
 * becomes the call's own not-registered code. CoGetClassObject and LoadRegTypeLib both open
 * servers through LoadModule, whose process-wide map keeps each dlopen handle by path. TypeLibPath
 * picks a version subkey and then tries the lcid's key before the neutral one. Initialization is
 * only a per-thread counter.
 */
#include "platform/com/Activation.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/com/Bstr.h"
#include "platform/com/Guid.h"
#include "platform/com/TypeInfo.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/Registry.h"

namespace
{

// Calls of CoInitializeEx minus calls of CoUninitialize on this thread, never below 0.
thread_local int t_initCount = 0;

// The modules loaded for classes, by path; never unloaded, since objects and
// factories they made may be alive anywhere in the process.
std::mutex g_modulesMutex;
// Allocated with new and never deleted, so no destructor runs for it, not even at process exit.
std::map<std::string, void*>* g_modules = new std::map<std::string, void*>();

// The default value of a key under HKEY_CLASSES_ROOT as 8-bit text (the
// process code page, which maps every byte, so paths keep their bytes).
LONG ReadDefault(const std::string& key, std::string* value)
{
    HKEY h;
    LONG r = RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_QUERY_VALUE, &h);
    if (r != ERROR_SUCCESS)
        return r;
    DWORD type = 0;
    DWORD size = 0;
    // The first query, with a null buffer, learns only the type and byte size. A value of any type
    // but REG_SZ or REG_EXPAND_SZ is reported as ERROR_FILE_NOT_FOUND, so callers treat it as
    // absent; an expandable value is returned as stored.
    r = RegQueryValueExA(h, nullptr, nullptr, &type, nullptr, &size);
    if (r == ERROR_SUCCESS && type != REG_SZ && type != REG_EXPAND_SZ)
        r = ERROR_FILE_NOT_FOUND;
    if (r == ERROR_SUCCESS)
    {
        std::string buf(size, '\0');
        r = RegQueryValueExA(h, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &size);
        if (r == ERROR_SUCCESS)
        {
            // The second query updates size. Every trailing NUL is stripped, so a stored "lib.so"
            // with its terminator comes back as the six characters.
            buf.resize(size);
            while (!buf.empty() && buf.back() == '\0')
                buf.pop_back();
            *value = buf;
        }
    }
    // Reached on every path once the key is open, so the handle is always closed.
    RegCloseKey(h);
    return r;
}

// Null or unconvertible text gives an empty string. Length -1 makes both conversions count the
// terminator, so the first call sizes the buffer with room for the NUL, which is then dropped.
std::string Narrow(LPCOLESTR text)
{
    std::string out;
    if (!text)
        return out;
    const int n = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0)
        return out;
    out.resize(static_cast<size_t>(n));
    WideCharToMultiByte(CP_ACP, 0, text, -1, out.data(), n, nullptr, nullptr);
    out.pop_back(); // the NUL
    return out;
}

std::string ClassKey(REFCLSID clsid)
{
    char text[39];
    Q9GuidToText(clsid, text);
    return std::string("CLSID\\") + text;
}

// The mutex is held over both the lookup and dlopen, so two threads loading one path open it once.
// access separates a missing file from one that fails to load. RTLD_NOW resolves every symbol now,
// so unresolved ones fail here rather than on a later call. Failures are not cached, so a later
// call tries again.
HRESULT LoadModule(const std::string& path, void** module)
{
    std::lock_guard<std::mutex> lock(g_modulesMutex);
    auto it = g_modules->find(path);
    if (it != g_modules->end())
    {
        *module = it->second;
        return S_OK;
    }
    if (access(path.c_str(), F_OK) != 0)
        return CO_E_DLLNOTFOUND;
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h)
        return CO_E_ERRORINDLL;
    (*g_modules)[path] = h;
    *module = h;
    return S_OK;
}

// The subkey names of a key under HKEY_CLASSES_ROOT; false when the key
// cannot be opened.
bool SubKeys(const std::string& key, std::vector<std::string>* names, LONG* result)
{
    HKEY h;
    *result = RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &h);
    if (*result != ERROR_SUCCESS)
        return false;
    for (DWORD i = 0;; ++i)
    {
        char name[256];
        // Reset on each turn because RegEnumKeyExA writes the name's length into n. Any failure,
        // not only the end of the list, stops the enumeration.
        DWORD n = sizeof name;
        if (RegEnumKeyExA(h, i, name, &n, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        names->emplace_back(name, n);
    }
    RegCloseKey(h);
    return true;
}

// A hexadecimal number of 1 to 4 digits, the whole text.
bool HexWord(const std::string& text, unsigned* value)
{
    // At most four digits, so the value fits a 16-bit version part; "1a" gives 1 * 16 + 10 = 26.
    if (text.empty() || text.size() > 4)
        return false;
    unsigned v = 0;
    for (const char c : text)
    {
        const int d = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : -1;
        if (d < 0)
            return false;
        v = v * 16 + static_cast<unsigned>(d);
    }
    *value = v;
    return true;
}

// The file of a registered library as 8-bit text.
HRESULT TypeLibPath(REFGUID libid, USHORT major, USHORT minor, LCID lcid, std::string* path)
{
    char text[39];
    Q9GuidToText(libid, text);
    const std::string libKey = std::string("TypeLib\\") + text;
    std::vector<std::string> versions;
    LONG r;
    // A library key that cannot be opened means not registered, unless the registry itself cannot
    // be read.
    if (!SubKeys(libKey, &versions, &r))
        return r == ERROR_BADDB || r == ERROR_CANTREAD ? REGDB_E_READREGDB : TYPE_E_LIBNOTREGISTERED;
    std::string best;
    unsigned bestMinor = 0;
    for (const std::string& v : versions)
    {
        const size_t dot = v.find('.');
        unsigned ma = 0;
        unsigned mi = 0;
        if (dot == std::string::npos || !HexWord(v.substr(0, dot), &ma) || !HexWord(v.substr(dot + 1), &mi))
            continue;
        // Asked for 1.2 with keys 1.0, 1.3, 1.a and 2.5: 1.0 is too low and 2.5 has another major,
        // so 1.a (minor 10) beats 1.3. Keys that do not parse are skipped.
        if (ma == major && mi >= minor && (best.empty() || mi > bestMinor))
        {
            best = v;
            bestMinor = mi;
        }
    }
    if (best.empty())
        return TYPE_E_LIBNOTREGISTERED;
    char lcidText[16];
    // Lowercase hexadecimal without leading zeros, so 0x409 is "409".
    snprintf(lcidText, sizeof lcidText, "%x", static_cast<unsigned>(lcid));
    for (const char* l : {static_cast<const char*>(lcidText), "0"})
    {
        r = ReadDefault(libKey + "\\" + best + "\\" + l + "\\win64", path);
        // Only a registry read failure stops the search early; a missing or empty value falls
        // through to the neutral key.
        if (r == ERROR_BADDB || r == ERROR_CANTREAD)
            return REGDB_E_READREGDB;
        if (r == ERROR_SUCCESS && !path->empty())
            return S_OK;
    }
    return TYPE_E_LIBNOTREGISTERED;
}

} // namespace

HRESULT CoInitialize(LPVOID reserved)
{
    return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED);
}

HRESULT CoInitializeEx(LPVOID, DWORD)
{
    // Post-increment: S_OK exactly when the count was 0, so after balancing CoUninitialize calls
    // the next call is S_OK again.
    return t_initCount++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize()
{
    // Extra calls leave the count at 0 rather than negative.
    if (t_initCount > 0)
        --t_initCount;
}

HRESULT CLSIDFromProgID(LPCOLESTR progId, LPCLSID clsid)
{
    if (!progId || !clsid)
        return E_INVALIDARG;
    // Text that does not convert narrows to empty and so fails as CO_E_CLASSSTRING.
    const std::string name = Narrow(progId);
    // A ProgID is one key name: a path would look elsewhere in the registry.
    if (name.empty() || name.find('\\') != std::string::npos)
        return CO_E_CLASSSTRING;
    std::string text;
    const LONG r = ReadDefault(name + "\\CLSID", &text);
    if (r == ERROR_BADDB || r == ERROR_CANTREAD)
        return REGDB_E_READREGDB;
    if (r != ERROR_SUCCESS)
        return CO_E_CLASSSTRING;
    // A value Q9GuidFromText rejects is CO_E_CLASSSTRING too.
    return Q9GuidFromText(text.c_str(), clsid) ? S_OK : CO_E_CLASSSTRING;
}

HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* progId)
{
    if (!progId)
        return E_INVALIDARG;
    *progId = nullptr;
    std::string text;
    const LONG r = ReadDefault(ClassKey(clsid) + "\\ProgID", &text);
    if (r == ERROR_BADDB || r == ERROR_CANTREAD)
        return REGDB_E_READREGDB;
    if (r != ERROR_SUCCESS || text.empty())
        return REGDB_E_CLASSNOTREG;
    // n counts the terminating NUL, so both the allocation and the second conversion include it.
    const int n = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    if (n <= 0)
        return REGDB_E_CLASSNOTREG;
    *progId = static_cast<LPOLESTR>(CoTaskMemAlloc(static_cast<size_t>(n) * sizeof(OLECHAR)));
    if (!*progId)
        return E_OUTOFMEMORY;
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, *progId, n);
    return S_OK;
}

HRESULT CoGetClassObject(REFCLSID clsid, DWORD clsContext, LPVOID, REFIID riid, LPVOID* object)
{
    if (!object)
        return E_INVALIDARG;
    *object = nullptr;
    // Only in-process servers are served: CLSCTX_LOCAL_SERVER alone fails before any registry
    // access.
    if (!(clsContext & CLSCTX_INPROC_SERVER))
        return REGDB_E_CLASSNOTREG;
    std::string path;
    const LONG r = ReadDefault(ClassKey(clsid) + "\\InprocServer32", &path);
    if (r == ERROR_BADDB || r == ERROR_CANTREAD)
        return REGDB_E_READREGDB;
    if (r != ERROR_SUCCESS || path.empty())
        return REGDB_E_CLASSNOTREG;
    void* module;
    const HRESULT hr = LoadModule(path, &module);
    if (FAILED(hr))
        return hr;
    // The export is looked up on every call; the module stays loaded whatever the factory answers.
    auto getClassObject = reinterpret_cast<LPFNGETCLASSOBJECT>(dlsym(module, "DllGetClassObject"));
    if (!getClassObject)
        return CO_E_ERRORINDLL;
    return getClassObject(clsid, riid, object);
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD clsContext, REFIID riid, LPVOID* object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    IClassFactory* factory = nullptr;
    // The factory interface is always asked for, whatever riid is. Its reference is released right
    // after CreateInstance, whether that succeeds or fails.
    HRESULT hr = CoGetClassObject(clsid, clsContext, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr))
        return hr;
    hr = factory->CreateInstance(outer, riid, object);
    factory->Release();
    if (FAILED(hr))
        *object = nullptr;
    return hr;
}

HRESULT QueryPathOfRegTypeLib(REFGUID libid, USHORT major, USHORT minor, LCID lcid, BSTR* path)
{
    if (!path)
        return E_INVALIDARG;
    *path = nullptr;
    std::string file;
    const HRESULT hr = TypeLibPath(libid, major, minor, lcid, &file);
    if (FAILED(hr))
        return hr;
    const int n = MultiByteToWideChar(CP_ACP, 0, file.c_str(), -1, nullptr, 0);
    if (n <= 0)
        return TYPE_E_LIBNOTREGISTERED;
    *path = SysAllocStringLen(nullptr, static_cast<UINT>(n - 1));
    if (!*path)
        return E_OUTOFMEMORY;
    MultiByteToWideChar(CP_ACP, 0, file.c_str(), -1, *path, n);
    return S_OK;
}

HRESULT LoadRegTypeLib(REFGUID libid, WORD major, WORD minor, LCID lcid, ITypeLib** lib)
{
    if (!lib)
        return E_INVALIDARG;
    *lib = nullptr;
    std::string path;
    HRESULT hr = TypeLibPath(libid, major, minor, lcid, &path);
    if (FAILED(hr))
        return hr;
    void* module;
    hr = LoadModule(path, &module);
    if (FAILED(hr))
        return hr;
    auto getClassObject = reinterpret_cast<LPFNGETCLASSOBJECT>(dlsym(module, "DllGetClassObject"));
    if (!getClassObject)
        return CO_E_ERRORINDLL;
    ITypeLib* found = nullptr;
    // The library's own id serves as class id. A success that yields no pointer still counts as
    // failure.
    if (FAILED(getClassObject(libid, IID_ITypeLib, reinterpret_cast<void**>(&found))) || !found)
        return TYPE_E_CANTLOADLIBRARY;
    // The library must be the one asked for.
    TLIBATTR* attr = nullptr;
    bool same = false;
    if (SUCCEEDED(found->GetLibAttr(&attr)) && attr)
    {
        // The same version rule as TypeLibPath: equal major and a minor not below minor.
        // Attributes that cannot be read count as a mismatch.
        same = IsEqualGUID(attr->guid, libid) && attr->wMajorVerNum == major && attr->wMinorVerNum >= minor;
        found->ReleaseTLibAttr(attr);
    }
    if (!same)
    {
        found->Release();
        return TYPE_E_CANTLOADLIBRARY;
    }
    *lib = found;
    return S_OK;
}
