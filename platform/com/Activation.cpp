#include "platform/com/Activation.h"

#include <dlfcn.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <string>

#include "platform/com/Guid.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/Registry.h"

namespace
{

thread_local int t_initCount = 0;

// The modules loaded for classes, by path; never unloaded, since objects and
// factories they made may be alive anywhere in the process.
std::mutex g_modulesMutex;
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
    r = RegQueryValueExA(h, nullptr, nullptr, &type, nullptr, &size);
    if (r == ERROR_SUCCESS && type != REG_SZ && type != REG_EXPAND_SZ)
        r = ERROR_FILE_NOT_FOUND;
    if (r == ERROR_SUCCESS)
    {
        std::string buf(size, '\0');
        r = RegQueryValueExA(h, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &size);
        if (r == ERROR_SUCCESS)
        {
            buf.resize(size);
            while (!buf.empty() && buf.back() == '\0')
                buf.pop_back();
            *value = buf;
        }
    }
    RegCloseKey(h);
    return r;
}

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

} // namespace

HRESULT CoInitialize(LPVOID reserved)
{
    return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED);
}

HRESULT CoInitializeEx(LPVOID, DWORD)
{
    return t_initCount++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize()
{
    if (t_initCount > 0)
        --t_initCount;
}

HRESULT CLSIDFromProgID(LPCOLESTR progId, LPCLSID clsid)
{
    if (!progId || !clsid)
        return E_INVALIDARG;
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
    HRESULT hr = CoGetClassObject(clsid, clsContext, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr))
        return hr;
    hr = factory->CreateInstance(outer, riid, object);
    factory->Release();
    if (FAILED(hr))
        *object = nullptr;
    return hr;
}
