/*
 * Exercises in-process class activation end to end against a throwaway registry. The test module
 * is opened with dlopen, and its exported entry points register, install and unregister its class.
 * ProgID lookups and CoCreateInstance are then checked against what was written. Each test builds
 * a TempRegistry first, so every registry call and activation reads and writes that test's own
 * file. Helpers read default or named values and repoint the class's InprocServer32 at chosen
 * paths, which drives the failure cases. The last test checks that initialisation is counted per
 * thread.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <string>

#include "TempRegistry.h"
#include "platform/com/Com.h"
#include "platform/win32/Registry.h"
#include "tests/platform/com/testmodule/TestCounter.h"

namespace
{

// Signature of the module's argument-free exports: DllRegisterServer, DllUnregisterServer and
// DllCanUnloadNow.
typedef HRESULT (*Entry)();
// Signature of DllInstall: an install-or-remove flag and a command string, which the per-user test
// passes as USER, user or users.
typedef HRESULT (*InstallEntry)(BOOL, LPCWSTR);

// The test module, loaded as a caller that registers it would load it.
struct TestModule
{
    // Opened when the struct is constructed. A null handle means the load failed, and each test
    // asserts on that with dlerror before calling Get.
    void* handle = dlopen(Q9_TEST_MODULE, RTLD_NOW | RTLD_LOCAL);
    template <typename F>
    F Get(const char* name)
    {
        // Casts the raw symbol address to the caller's function-pointer type, so the name must
        // match the export exactly.
        return reinterpret_cast<F>(dlsym(handle, name));
    }
};

std::string ClassKeyText()
{
    // 38 characters for the braced form plus the terminating NUL.
    char text[39];
    Q9GuidToText(CLSID_TestCounter, text);
    return text;
}

std::string Default(const std::string& key, const char* name = nullptr)
{
    HKEY h;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS)
        return "<none>";
    char buf[PATH_MAX];
    DWORD size = sizeof buf;
    // size goes in as the buffer capacity and comes back as the bytes stored. The string is built
    // from buf, which relies on the stored data carrying its own NUL.
    const LONG r = RegQueryValueExA(h, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size);
    RegCloseKey(h);
    return r == ERROR_SUCCESS ? std::string(buf) : "<none>";
}

// Writes path as the default value of the class's InprocServer32 key, creating the key if needed.
// Activation then tries to load whatever file that value names.
void PointClassAt(const std::string& path)
{
    HKEY h;
    const std::string key = "CLSID\\" + ClassKeyText() + "\\InprocServer32";
    ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr),
              ERROR_SUCCESS);
    // The size counts the trailing NUL, so the stored REG_SZ reads back terminated.
    RegSetValueExA(h, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                   static_cast<DWORD>(path.size() + 1));
    RegCloseKey(h);
}

TEST(ActivationTest, RegisterCreateByProgIdAndUnregister)
{
    TempRegistry reg;
    TestModule module;
    ASSERT_NE(module.handle, nullptr) << dlerror();
    // A class of someone else, which unregistration must leave alone.
    HKEY other;
    // A foreign CLSID key made before registering. It is checked at the end to show that
    // DllUnregisterServer deletes only the test class's keys.
    ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, "CLSID\\{00000000-0000-0000-0000-000000000001}", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &other, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(other);

    ASSERT_EQ(module.Get<Entry>("DllRegisterServer")(), S_OK);

    // The keys, with the module's full path found by the module itself.
    char real[PATH_MAX];
    // The module writes its own resolved path, so the expected value is canonicalised the same
    // way.
    ASSERT_NE(realpath(Q9_TEST_MODULE, real), nullptr);
    const std::string cls = "CLSID\\" + ClassKeyText();
    EXPECT_EQ(Default(cls + "\\InprocServer32"), real);
    EXPECT_EQ(Default(cls + "\\InprocServer32", "ThreadingModel"), "Apartment");
    EXPECT_EQ(Default("Q9Test.Counter\\CurVer"), "Q9Test.Counter.1");
    EXPECT_EQ(Default(cls + "\\Programmable"), "<none>"); // an empty key, no value
    HKEY h;
    // The key exists even though it holds no default value, a case that Default cannot tell apart
    // from a missing key.
    EXPECT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, (cls + "\\Programmable").c_str(), 0, KEY_READ, &h), ERROR_SUCCESS);
    RegCloseKey(h);

    CLSID clsid = GUID_NULL;
    ASSERT_EQ(CLSIDFromProgID(u"Q9Test.Counter", &clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_TestCounter);
    LPOLESTR progId = nullptr;
    // The reverse lookup yields the versioned ProgID. It is allocated with the task allocator and
    // freed with CoTaskMemFree.
    ASSERT_EQ(ProgIDFromCLSID(clsid, &progId), S_OK);
    EXPECT_EQ(std::u16string(progId), u"Q9Test.Counter.1");
    CoTaskMemFree(progId);

    ITestCounter* counter = nullptr;
    ASSERT_EQ(
        CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_ITestCounter, reinterpret_cast<void**>(&counter)),
        S_OK);
    // 40 then 2 give 42, which shows that Add accumulates rather than replaces.
    counter->Add(40);
    counter->Add(2);
    LONG value = 0;
    EXPECT_EQ(counter->Get(&value), S_OK);
    EXPECT_EQ(value, 42);
    // The module stays while its object lives.
    const Entry canUnload = module.Get<Entry>("DllCanUnloadNow");
    EXPECT_EQ(canUnload(), S_FALSE);
    counter->Release();
    EXPECT_EQ(canUnload(), S_OK);

    // Seeded with a non-null sentinel so the test shows that a failed creation writes null to the
    // out pointer.
    void* none = reinterpret_cast<void*>(1);
    // The class does not expose IDispatch, so creation fails with E_NOINTERFACE. The object made
    // for the query leaves no live count behind, as the unload check after it shows.
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IDispatch, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(canUnload(), S_OK);

    ASSERT_EQ(module.Get<Entry>("DllUnregisterServer")(), S_OK);
    // After unregistration the ProgID no longer resolves and the class is no longer registered.
    EXPECT_EQ(CLSIDFromProgID(u"Q9Test.Counter", &clsid), CO_E_CLASSSTRING);
    EXPECT_EQ(CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_INPROC_SERVER, IID_ITestCounter, &none),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "CLSID\\{00000000-0000-0000-0000-000000000001}", 0, KEY_READ, &h),
              ERROR_SUCCESS);
    RegCloseKey(h);
}

TEST(ActivationTest, PerUserRegistrationGoesToTheUsersClasses)
{
    TempRegistry reg;
    TestModule module;
    ASSERT_NE(module.handle, nullptr) << dlerror();
    // Installing with "USER" writes under HKEY_CURRENT_USER\Software\Classes and leaves the
    // machine's classes untouched. Removal with lowercase "user" works too, so the word is matched
    // without regard to case.
    const InstallEntry install = module.Get<InstallEntry>("DllInstall");
    ASSERT_EQ(install(TRUE, u"USER"), S_OK);
    HKEY h;
    const std::string key = "Software\\Classes\\CLSID\\" + ClassKeyText() + "\\InprocServer32";
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &h), ERROR_SUCCESS);
    RegCloseKey(h);
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &h), ERROR_FILE_NOT_FOUND);
    CLSID clsid;
    EXPECT_EQ(CLSIDFromProgID(u"Q9Test.Counter.1", &clsid), S_OK);
    ASSERT_EQ(install(FALSE, u"user"), S_OK);
    EXPECT_EQ(CLSIDFromProgID(u"Q9Test.Counter.1", &clsid), CO_E_CLASSSTRING);

    // "users" is not "user": the machine's classes.
    ASSERT_EQ(install(TRUE, u"users"), S_OK);
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &h), ERROR_SUCCESS);
    RegCloseKey(h);
}

TEST(ActivationTest, ClassesThatCannotBeServed)
{
    TempRegistry reg;
    void* object = nullptr;
    // Every attempt reuses the same out pointer, so each failure must leave it null.
    auto create = [&] {
        return CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_INPROC_SERVER, IID_ITestCounter, &object);
    };
    // Nothing is registered yet in the fresh registry.
    EXPECT_EQ(create(), REGDB_E_CLASSNOTREG);

    const std::string text = reg.Dir() + "/not_a_module.so";
    // A plain text file with a module's suffix: it exists but cannot be loaded.
    std::ofstream(text) << "text";
    struct Case
    {
        std::string path;
        HRESULT hr;
    } cases[] = {
        {reg.Dir() + "/missing.so", CO_E_DLLNOTFOUND},
        {text, CO_E_ERRORINDLL},
        {Q9_RUNTIME_FILE, CO_E_ERRORINDLL}, // loads, but serves no class
    };
    // Each path in turn replaces the InprocServer32 value. A missing file gives CO_E_DLLNOTFOUND,
    // while a file that exists but is no module, or a module without the class, gives
    // CO_E_ERRORINDLL.
    for (const Case& c : cases)
    {
        PointClassAt(c.path);
        EXPECT_EQ(create(), c.hr) << c.path;
        EXPECT_EQ(object, nullptr);
    }
    // Only in-process servers exist here.
    PointClassAt(Q9_TEST_MODULE);
    // With the registration restored, asking only for a local server still finds no class.
    EXPECT_EQ(CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_LOCAL_SERVER, IID_ITestCounter, &object),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(create(), S_OK);
    static_cast<IUnknown*>(object)->Release();

    // A registry that does not load.
    std::ofstream(reg.Path()) << "garbage\n";
    // Once the registry file holds unparseable text, lookups fail with REGDB_E_READREGDB rather
    // than reporting the class as unregistered.
    EXPECT_EQ(create(), REGDB_E_READREGDB);
    CLSID clsid;
    EXPECT_EQ(CLSIDFromProgID(u"Q9Test.Counter", &clsid), REGDB_E_READREGDB);
    // A ProgID with path components is refused as a bad class string even while the registry is
    // unreadable, so this name check runs before the registry is read.
    EXPECT_EQ(CLSIDFromProgID(u"..\\CLSID", &clsid), CO_E_CLASSSTRING);
}

TEST(ActivationTest, InitializeCountsPerThread)
{
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    // A second initialisation on the same thread returns S_FALSE and needs its own CoUninitialize.
    // After both are undone, a fresh CoInitialize returns S_OK again.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);
    CoUninitialize();
    CoUninitialize();
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    CoUninitialize();
}

} // namespace
