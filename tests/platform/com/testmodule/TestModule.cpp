// A small in-process server: one class, its factory, registration through
// the registrar with the module's own path, and the module lock count.
#include "platform/com/Com.h"
#include "platform/com/SingleInterface.h"
#include "tests/platform/com/testmodule/TestCounter.h"
#include "tests/support/TestModuleFactory.h"

// Gives the exported entry points C names and default visibility, so the loader can find them by
// name.
#define EXPORT extern "C" __attribute__((visibility("default")))

namespace
{

// Locked once by each CCounter while it is alive and shared with the factory. DllCanUnloadNow
// reports unloadable only when it reads zero.
CModuleLockCount g_lock;

class CCounter final : public CSingleInterface<ITestCounter, IID_ITestCounter>
{
public:
    CCounter() : CSingleInterface(0) { g_lock.Lock(); }

    STDMETHOD(Add)(LONG n) override
    {
        m_value += n;
        return S_OK;
    }
    STDMETHOD(Get)(LONG* value) override
    {
        if (!value)
            return E_POINTER;
        *value = m_value;
        return S_OK;
    }

private:
    // The Unlock here balances the Lock in the constructor. Because the destructor is private, the
    // object cannot be deleted directly from outside the class.
    ~CCounter() { g_lock.Unlock(); }

    LONG m_value = 0;
};

testmodule::CStaticClassFactory<CCounter> g_factory(g_lock);

// %CLSID% and %MODULE% are placeholders that Register fills in. CurVer links the
// version-independent ProgID to the versioned one.
const Q9RegEntry kEntries[] = {
    {"Q9Test.Counter.1", nullptr, "Counter Class", 0},
    {"Q9Test.Counter.1\\CLSID", nullptr, "%CLSID%", 0},
    {"Q9Test.Counter", nullptr, "Counter Class", 0},
    {"Q9Test.Counter\\CLSID", nullptr, "%CLSID%", 0},
    {"Q9Test.Counter\\CurVer", nullptr, "Q9Test.Counter.1", 0},
    {"CLSID\\%CLSID%", nullptr, "Counter Class", Q9REG_REPLACE_KEY},
    {"CLSID\\%CLSID%\\ProgID", nullptr, "Q9Test.Counter.1", 0},
    {"CLSID\\%CLSID%\\VersionIndependentProgID", nullptr, "Q9Test.Counter", 0},
    {"CLSID\\%CLSID%\\Programmable", nullptr, nullptr, 0},
    {"CLSID\\%CLSID%\\InprocServer32", nullptr, "%MODULE%", 0},
    {"CLSID\\%CLSID%\\InprocServer32", "ThreadingModel", "Apartment", 0},
};

// Registers or removes the entries under the path of whichever module holds this function. It
// returns E_FAIL when that path cannot be found.
HRESULT Register(bool install, BOOL perUser)
{
    char path[4096];
    if (Q9GetModulePath(reinterpret_cast<const void*>(&Register), path, sizeof path) == 0)
        return E_FAIL;
    char clsid[39];
    Q9GuidToText(CLSID_TestCounter, clsid);
    const Q9RegReplacement repl[] = {{"MODULE", path}, {"CLSID", clsid}};
    const size_t n = sizeof kEntries / sizeof kEntries[0];
    return install ? Q9RegisterEntries(kEntries, n, repl, 2, perUser)
                   : Q9UnregisterEntries(kEntries, n, repl, 2, perUser);
}

} // namespace

EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID* object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (clsid != CLSID_TestCounter)
        return CLASS_E_CLASSNOTAVAILABLE;
    return g_factory.QueryInterface(riid, object);
}

EXPORT HRESULT DllCanUnloadNow()
{
    // S_FALSE while any counter or lock is still held.
    return g_lock.GetLockCount() == 0 ? S_OK : S_FALSE;
}

EXPORT HRESULT DllRegisterServer()
{
    return Register(true, FALSE);
}

EXPORT HRESULT DllUnregisterServer()
{
    return Register(false, FALSE);
}

// "user" (any case) registers in the current user's classes.
EXPORT HRESULT DllInstall(BOOL install, LPCWSTR cmdLine)
{
    const bool user = testmodule::IsUserInstall(cmdLine);
    return Register(install != FALSE, user ? TRUE : FALSE);
}
