/*
 * Resolves the module path, loads the module with dlopen, picks the entry point from install and
 * perUser, and calls it. It then reports the outcome together with the registry file path from
 * Q9RegGetFilePath. A failure also reports the runtime's registry load fault when one is kept.
 */
#include "tools/kavelctl/KavelRegister.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include "platform/com/Com.h"
#include "platform/win32/Registry.h"

namespace kavelctl
{

namespace
{

typedef HRESULT (*RegisterFn)();
typedef HRESULT (*InstallFn)(BOOL install, LPCWSTR cmdLine);

// E_FAIL prints as "0x80004005". The cast to unsigned gives all eight digits of a negative
// HRESULT.
std::string Hex(HRESULT hr)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(hr));
    return buf;
}

} // namespace

int RegisterModule(const std::string& module, bool install, bool perUser, FILE* out, FILE* err)
{
    char full[PATH_MAX];
    // realpath fails for a module that does not exist, before any load is tried.
    if (!realpath(module.c_str(), full))
    {
        std::fprintf(err, "kavelctl: cannot find the module %s\n", module.c_str());
        return 1;
    }
    // RTLD_NOW resolves every symbol at load time, so a module with unresolved imports fails here
    // rather than inside its entry point.
    void* handle = dlopen(full, RTLD_NOW | RTLD_LOCAL);
    if (!handle)
    {
        const char* why = dlerror();
        std::fprintf(err, "kavelctl: cannot load %s: %s\n", full, why ? why : "unknown error");
        return 1;
    }
    // With perUser, DllInstall is used for both directions, and its first argument tells install
    // from uninstall.
    const char* entry = perUser ? "DllInstall" : (install ? "DllRegisterServer" : "DllUnregisterServer");
    void* symbol = dlsym(handle, entry);
    if (!symbol)
    {
        std::fprintf(err, "kavelctl: %s exports no %s\n", full, entry);
        return 1;
    }
    HRESULT hr;
    if (perUser)
        hr = reinterpret_cast<InstallFn>(symbol)(install ? TRUE : FALSE, u"user");
    else
        hr = reinterpret_cast<RegisterFn>(symbol)();

    // Starts empty, so the messages still print when no path comes back.
    char registry[4096] = "";
    Q9RegGetFilePath(registry, sizeof registry);
    const char* what = install ? "registered" : "unregistered";
    const char* classes = perUser ? "the user's classes" : "the machine's classes";
    if (FAILED(hr))
    {
        std::fprintf(err, "kavelctl: %s failed with %s: %s was not %s in %s of %s\n", entry, Hex(hr).c_str(), full,
                     what, classes, registry);
        // The runtime keeps why the registry file is not used and writes it
        // nowhere itself.
        char fault[4096] = "";
        if (Q9RegGetLoadError(fault, sizeof fault) > 0)
            std::fprintf(err, "kavelctl: registry file %s; it is left as it is and not used\n", fault);
        return 1;
    }
    std::fprintf(out, "kavelctl: %s %s in %s of %s\n", what, full, classes, registry);
    // The module stays loaded: objects or registrations of it may still be
    // referenced by the runtime until the process ends.
    return 0;
}

} // namespace kavelctl
