/*
 * Drives the table-based registrar against a temporary registry. Q9RegisterEntries writes each
 * entry's key and value after substituting %NAME% markers from a replacement table, and
 * Q9UnregisterEntries removes them again. Per-entry flags decide whether a key is rewritten whole
 * on registration or kept, with only its value removed, on unregistration. A failing entry leaves
 * none of the earlier ones written. Q9GetModulePath maps a code address back to the file holding
 * it.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "TempRegistry.h"
#include "platform/com/Registrar.h"
#include "platform/win32/Registry.h"

namespace
{

// Unlike a single "none" marker, this tells a missing key apart from a missing value.
std::string Value(HKEY root, const char* key, const char* name = nullptr)
{
    HKEY h;
    if (RegOpenKeyExA(root, key, 0, KEY_READ, &h) != ERROR_SUCCESS)
        return "<no key>";
    char buf[256];
    DWORD size = sizeof buf;
    const LONG r = RegQueryValueExA(h, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size);
    RegCloseKey(h);
    return r == ERROR_SUCCESS ? std::string(buf) : "<no value>";
}

// With the last argument FALSE, the registrar's writes in these tests land under this prefix of
// HKEY_LOCAL_MACHINE, which M prepends.
const char* kMachine = "Software\\Classes\\";

std::string M(const std::string& key)
{
    return kMachine + key;
}

TEST(RegistrarTest, ReplacementsReplaceAndKeep)
{
    TempRegistry reg;
    const Q9RegReplacement repl[] = {{"MODULE", "/lib/m.so"}, {"APPID", "{A}"}};
    // A stale subkey from an older registration, and a shared key.
    HKEY h;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, M("CLSID\\{C}\\Stale").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &h, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(h);
    // Q9REG_REPLACE_KEY clears the key and its subkeys before writing, which removes Stale.
    // Q9REG_KEEP_KEY makes unregistration drop only the named value. A doubled %% is a literal
    // percent sign, so "100%% %APPID%" becomes "100% {A}".
    const Q9RegEntry entries[] = {
        {"CLSID\\{C}", nullptr, "C Class", Q9REG_REPLACE_KEY},
        {"CLSID\\{C}\\InprocServer32", nullptr, "%MODULE%", 0},
        {"CLSID\\{C}", "AppID", "%APPID%", 0},
        {"AppID", "Shared", "100%% %APPID%", Q9REG_KEEP_KEY},
    };
    ASSERT_EQ(Q9RegisterEntries(entries, 4, repl, 2, FALSE), S_OK);
    EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, M("CLSID\\{C}\\InprocServer32").c_str()), "/lib/m.so");
    EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, M("CLSID\\{C}").c_str(), "AppID"), "{A}");
    EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, M("AppID").c_str(), "Shared"), "100% {A}");
    EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, M("CLSID\\{C}\\Stale").c_str()), "<no key>"); // the key was rewritten whole
    // Registering twice changes nothing.
    ASSERT_EQ(Q9RegisterEntries(entries, 4, repl, 2, FALSE), S_OK);
    EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, M("CLSID\\{C}").c_str()), "C Class");

    ASSERT_EQ(Q9UnregisterEntries(entries, 4, repl, 2, FALSE), S_OK);
    EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, M("CLSID\\{C}").c_str()), "<no key>");
    // Only the Shared value is gone: the AppID key itself survives because of Q9REG_KEEP_KEY.
    EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, M("AppID").c_str(), "Shared"), "<no value>");
    EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, M("CLSID").c_str()), "<no value>"); // the parent stays
    // Unregistering what is gone is no failure.
    EXPECT_EQ(Q9UnregisterEntries(entries, 4, repl, 2, FALSE), S_OK);
}

TEST(RegistrarTest, BadEntriesWriteNothing)
{
    TempRegistry reg;
    const Q9RegReplacement repl[] = {{"MODULE", "/lib/m.so"}};
    // A marker with no entry in the replacement table is refused with E_INVALIDARG, and so is a
    // lone percent sign with no closing marker.
    const Q9RegEntry unknown[] = {{"Key", nullptr, "%NOPE%", 0}};
    EXPECT_EQ(Q9RegisterEntries(unknown, 1, repl, 1, FALSE), E_INVALIDARG);
    const Q9RegEntry lone[] = {{"Key", nullptr, "50%", 0}};
    EXPECT_EQ(Q9RegisterEntries(lone, 1, repl, 1, FALSE), E_INVALIDARG);

    // The second entry fails in the registry: the first is not kept either.
    const Q9RegEntry halfway[] = {
        {"Good", nullptr, "%MODULE%", 0},
        {"Bad\\\\Path", nullptr, "x", 0},
    };
    // The doubled backslash makes an empty path segment, which the registry rejects with
    // ERROR_BAD_PATHNAME.
    EXPECT_EQ(Q9RegisterEntries(halfway, 2, repl, 1, FALSE), HRESULT_FROM_WIN32(ERROR_BAD_PATHNAME));
    EXPECT_EQ(Value(HKEY_CLASSES_ROOT, "Good"), "<no key>");
    std::ifstream in(reg.Path());
    std::stringstream text;
    text << in.rdbuf();
    // The registry file never received the first key, so entries are not saved one by one as they
    // succeed.
    EXPECT_EQ(text.str().find("Good"), std::string::npos);
}

TEST(RegistrarTest, ModulePathOfAnAddress)
{
    char path[4096];
    // An address inside the runtime library resolves to that library's path, and Q9RegisterEntries
    // serves as such an address.
    const DWORD n = Q9GetModulePath(reinterpret_cast<const void*>(&Q9RegisterEntries), path, sizeof path);
    ASSERT_GT(n, 0u);
    EXPECT_EQ(std::string(path), std::string(Q9_RUNTIME_FILE));
    char small[4];
    // A buffer too small for the path yields 0 rather than a cut-off path.
    EXPECT_EQ(Q9GetModulePath(reinterpret_cast<const void*>(&Q9RegisterEntries), small, sizeof small), 0u);
}

} // namespace
