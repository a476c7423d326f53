// The five entry points of the module libtq4ls_dll.so, the only symbols it
// exports (com/module/tq4ls_dll.map): what a COM runtime asks of an
// in-process server.
#include "com/ComModule.h"
#include "platform/com/Registrar.h"
#include "platform/win32/Registry.h"

#define TQ4_DLL_EXPORT extern "C" __attribute__((visibility("default")))

namespace
{

// While the module is loaded, the faults of the registry file go to its own
// log; the sink is removed before the module's code goes away.
struct SRegistryFaultLog
{
    SRegistryFaultLog() { Q9RegSetFaultSink(&ComModuleLogRegistryFault, nullptr); }
    ~SRegistryFaultLog() { Q9RegSetFaultSink(nullptr, nullptr); }
    SRegistryFaultLog(const SRegistryFaultLog&) = delete;
    SRegistryFaultLog& operator=(const SRegistryFaultLog&) = delete;
};
const SRegistryFaultLog g_registryFaultLog;

// The full path of this module's file, for the registry; empty when it
// cannot be found.
std::string ModulePath()
{
    char path[4096];
    const DWORD n = Q9GetModulePath(reinterpret_cast<const void*>(&ModulePath), path, sizeof path);
    return n == 0 ? std::string() : std::string(path, n);
}

} // namespace

TQ4_DLL_EXPORT HRESULT DllCanUnloadNow()
{
    return ComModuleCanUnloadNow();
}

TQ4_DLL_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID* object)
{
    return ComModuleGetClassObject(clsid, riid, object);
}

TQ4_DLL_EXPORT HRESULT DllRegisterServer()
{
    const std::string path = ModulePath();
    return path.empty() ? E_UNEXPECTED : ComModuleRegister(path.c_str(), FALSE);
}

TQ4_DLL_EXPORT HRESULT DllUnregisterServer()
{
    const std::string path = ModulePath();
    return path.empty() ? E_UNEXPECTED : ComModuleUnregister(path.c_str(), FALSE);
}

TQ4_DLL_EXPORT HRESULT DllInstall(BOOL install, LPCWSTR commandLine)
{
    const std::string path = ModulePath();
    return path.empty() ? E_UNEXPECTED : ComModuleInstall(path.c_str(), install, commandLine);
}
