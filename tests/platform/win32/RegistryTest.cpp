/*
 * Tests the registry emulation through the Win32 calls. Each test points the Q9_REGISTRY variable
 * at a file in a fresh temporary folder, writes keys and values, and often copies the file and
 * switches the variable to the copy, so the following calls must read everything back from text.
 * The fixture helpers Default, SetText and Subkeys wrap the open, query and close sequences the
 * tests repeat. Later tests cover the classes-root view over user and machine classes, escaping in
 * the file, refusal and reporting of corrupt files, batched updates, writers in several processes,
 * and the format and parse round trip of the file module.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/win32/Registry.h"
#include "platform/win32/RegistryFile.h"
#include "tests/support/OutputCapture.h"

namespace
{

// Reads the whole file as bytes; a file that cannot be opened yields an empty string because
// nothing is read from its buffer.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces the file's contents; binary mode keeps line breaks byte for byte, which matters to the
// checks that search the registry text.
void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Each test has a registry file of its own in a fresh folder.
class RegistryTest : public ::testing::Test
{
protected:
    // mkdtemp fills in the six X's in place, so templ holds the created folder's name afterwards;
    // a failed ASSERT here stops the test before any registry call runs.
    void SetUp() override
    {
        std::string templ = ::testing::TempDir() + "q9reg_XXXXXX";
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        m_dir = templ;
        // Every test starts on a file named registry that does not exist yet.
        UsePath(m_dir + "/registry");
    }
    void TearDown() override
    {
        // The variable is cleared before the folder goes, so no later test inherits a path to a
        // removed file.
        unsetenv("Q9_REGISTRY");
        std::filesystem::remove_all(m_dir);
    }
    void UsePath(const std::string& path)
    {
        // m_path follows the variable, so ReadFile(m_path) always inspects the file the registry
        // is using now.
        m_path = path;
        setenv("Q9_REGISTRY", path.c_str(), 1);
    }

    // The default value of a key under root, or "<error N>".
    static std::string Default(HKEY root, const char* key, const char* name = nullptr)
    {
        HKEY h;
        // A missing key yields "<error 2>", since ERROR_FILE_NOT_FOUND is 2; the tests compare
        // against that text.
        LONG r = RegOpenKeyExA(root, key, 0, KEY_READ, &h);
        if (r != ERROR_SUCCESS)
            return "<error " + std::to_string(r) + ">";
        // Values longer than 512 bytes make the query fail, and its error code comes back as text
        // instead of the value.
        char buf[512];
        DWORD size = sizeof buf;
        DWORD type = 0;
        // A null name asks for the key's default value.
        r = RegQueryValueExA(h, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
        RegCloseKey(h);
        if (r != ERROR_SUCCESS)
            return "<error " + std::to_string(r) + ">";
        // One trailing NUL is cut so results compare with plain literals; for "ok" the size is 3,
        // the last byte is 0, and two characters are returned. A value without a trailing zero is
        // returned whole.
        return std::string(buf, size > 0 && buf[size - 1] == 0 ? size - 1 : size);
    }

    // Creates the key if needed and stores text as REG_SZ with its NUL. An ASSERT failing here
    // only leaves this helper, so the calling test keeps running.
    static void SetText(HKEY root, const char* key, const char* name, const char* text)
    {
        HKEY h;
        ASSERT_EQ(RegCreateKeyExA(root, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr), ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExA(h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                                 static_cast<DWORD>(std::strlen(text) + 1)),
                  ERROR_SUCCESS);
        RegCloseKey(h);
    }

    // Names come in the order RegEnumKeyExA gives them, and the loop stops at the first code other
    // than success; a key that cannot be opened gives an empty list.
    static std::vector<std::string> Subkeys(HKEY root, const char* key)
    {
        std::vector<std::string> names;
        HKEY h;
        if (RegOpenKeyExA(root, key, 0, KEY_READ, &h) != ERROR_SUCCESS)
            return names;
        char buf[256];
        for (DWORD i = 0;; ++i)
        {
            // n must be reset every round, because on return it holds the length of the name just
            // read, without its NUL.
            DWORD n = sizeof buf;
            if (RegEnumKeyExA(h, i, buf, &n, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
                break;
            names.emplace_back(buf, n);
        }
        RegCloseKey(h);
        return names;
    }

    std::string m_dir;
    std::string m_path;
};

TEST_F(RegistryTest, WrittenReadAfterReopeningAndDeleted)
{
    HKEY h;
    DWORD disp = 0;
    // None of the three levels exists yet, so all are created and the disposition must be
    // REG_CREATED_NEW_KEY.
    ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, "CLSID\\{1}\\InprocServer32", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &h, &disp),
              ERROR_SUCCESS);
    EXPECT_EQ(disp, static_cast<DWORD>(REG_CREATED_NEW_KEY));
    const char path[] = "/opt/lib/libx.so";
    // sizeof path counts the terminating NUL, so 17 bytes are stored, which the size queries below
    // expect back.
    ASSERT_EQ(RegSetValueExA(h, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path), sizeof path), ERROR_SUCCESS);
    // 10 is the nine letters of Apartment plus its NUL.
    ASSERT_EQ(RegSetValueExA(h, "ThreadingModel", 0, REG_SZ, reinterpret_cast<const BYTE*>("Apartment"), 10),
              ERROR_SUCCESS);
    const DWORD word = 0xA1B2C3D4;
    // A REG_DWORD is passed as its four raw bytes.
    ASSERT_EQ(RegSetValueExA(h, "Word", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&word), 4), ERROR_SUCCESS);
    RegCloseKey(h);

    // Another file with the same text is read afresh: everything is there.
    const std::string copy = m_dir + "/copy";
    WriteFile(copy, ReadFile(m_path));
    UsePath(copy);
    EXPECT_EQ(Default(HKEY_CLASSES_ROOT, "clsid\\{1}\\inprocserver32"), path); // names ignore case
    // The key created through HKEY_CLASSES_ROOT is found under the machine's Software\Classes,
    // with the value name given in another case.
    EXPECT_EQ(Default(HKEY_LOCAL_MACHINE, "Software\\Classes\\CLSID\\{1}\\InprocServer32", "threadingmodel"),
              "Apartment");
    ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "CLSID\\{1}\\InprocServer32", 0, KEY_READ, &h), ERROR_SUCCESS);
    DWORD type = 0, value = 0, size = sizeof value;
    EXPECT_EQ(RegQueryValueExA(h, "Word", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size), ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(value, word);
    // Size queries and small buffers.
    size = 0;
    // With a null buffer the call only reports the size needed.
    EXPECT_EQ(RegQueryValueExA(h, nullptr, nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, sizeof path);
    char small[4];
    size = sizeof small;
    // Four bytes cannot hold 17, so the call fails with ERROR_MORE_DATA and still reports the full
    // size.
    EXPECT_EQ(RegQueryValueExA(h, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(small), &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, sizeof path);
    EXPECT_EQ(RegQueryValueExA(h, "Missing", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    // A key opened for reading cannot be written.
    EXPECT_EQ(RegSetValueExA(h, "X", 0, REG_SZ, reinterpret_cast<const BYTE*>("x"), 2), ERROR_ACCESS_DENIED);
    RegCloseKey(h);

    // A key with subkeys is deleted only as a tree.
    EXPECT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, "CLSID\\{1}"), ERROR_ACCESS_DENIED);
    // The tree call removes {1} and everything below it; repeating it finds nothing and fails with
    // ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(RegDeleteTreeA(HKEY_CLASSES_ROOT, "CLSID\\{1}"), ERROR_SUCCESS);
    EXPECT_EQ(Default(HKEY_CLASSES_ROOT, "CLSID\\{1}\\InprocServer32"), "<error 2>");
    EXPECT_EQ(RegDeleteTreeA(HKEY_CLASSES_ROOT, "CLSID\\{1}"), ERROR_FILE_NOT_FOUND);
    // CLSID itself remains, with no subkeys left.
    EXPECT_EQ(Subkeys(HKEY_CLASSES_ROOT, "CLSID"), std::vector<std::string>{});
    // The deletion is in the file.
    EXPECT_EQ(ReadFile(copy).find("{1}"), std::string::npos);
}

TEST_F(RegistryTest, HandlesEnumerationAndErrors)
{
    SetText(HKEY_CURRENT_USER, "A\\b", nullptr, "1");
    SetText(HKEY_CURRENT_USER, "A\\C", nullptr, "2");
    SetText(HKEY_CURRENT_USER, "A\\a2", nullptr, "3");
    // The order ignores case: a2, b, C sort as if all were lower case, whereas in byte order C
    // would come first.
    EXPECT_EQ(Subkeys(HKEY_CURRENT_USER, "A"), (std::vector<std::string>{"a2", "b", "C"}));

    HKEY h;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "A", 0, KEY_READ, &h), ERROR_SUCCESS);
    char name[2];
    DWORD n = sizeof name;
    // Index 0 is a2: two characters plus a NUL need three bytes, so a two-byte buffer gets
    // ERROR_MORE_DATA.
    EXPECT_EQ(RegEnumKeyExA(h, 0, name, &n, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    n = sizeof name;
    // Index 1 is b: one character and its NUL fit exactly, and n comes back as 1, the length
    // without the NUL.
    EXPECT_EQ(RegEnumKeyExA(h, 1, name, &n, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(n, 1u);
    // There are three subkeys, so index 3 is past the end.
    EXPECT_EQ(RegEnumKeyExA(h, 3, name, &n, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
    // A handle outlives its key's deletion and fails with ERROR_KEY_DELETED.
    HKEY sub;
    ASSERT_EQ(RegOpenKeyExA(h, "b", 0, KEY_ALL_ACCESS, &sub), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyA(h, "b"), ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExA(sub, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>("x"), 2), ERROR_KEY_DELETED);
    EXPECT_EQ(RegCloseKey(sub), ERROR_SUCCESS);
    // Closing the same handle value a second time is refused with ERROR_INVALID_HANDLE.
    EXPECT_EQ(RegCloseKey(sub), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(h), ERROR_SUCCESS);

    // An empty component between two backslashes makes the path bad, which is reported apart from
    // a missing key.
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "A\\\\b", 0, KEY_READ, &h), ERROR_BAD_PATHNAME);
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Nope", 0, KEY_READ, &h), ERROR_FILE_NOT_FOUND);
    // An empty subkey names the root itself, which cannot be deleted.
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, ""), ERROR_ACCESS_DENIED);

    // RegDeleteTree without a subkey empties the key and keeps it.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "A", 0, KEY_ALL_ACCESS, &h), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteTreeA(h, nullptr), ERROR_SUCCESS);
    EXPECT_TRUE(Subkeys(HKEY_CURRENT_USER, "A").empty());
    EXPECT_EQ(Default(HKEY_CURRENT_USER, "A"), "<error 2>");
    RegCloseKey(h);
}

TEST_F(RegistryTest, ClassesRootShowsTheUsersClassesOverTheMachines)
{
    SetText(HKEY_LOCAL_MACHINE, "Software\\Classes\\P.Both", nullptr, "machine");
    SetText(HKEY_LOCAL_MACHINE, "Software\\Classes\\P.Machine", nullptr, "machine");
    SetText(HKEY_CURRENT_USER, "Software\\Classes\\P.Both", nullptr, "user");
    SetText(HKEY_CURRENT_USER, "Software\\Classes\\P.User", nullptr, "user");
    // A name present in both sets shows the user's key; names in only one set show through the
    // view as they are.
    EXPECT_EQ(Default(HKEY_CLASSES_ROOT, "P.Both"), "user");
    EXPECT_EQ(Default(HKEY_CLASSES_ROOT, "P.Machine"), "machine");
    EXPECT_EQ(Default(HKEY_CLASSES_ROOT, "P.User"), "user");
    // Listing the classes root gives the union of both sets, with the shared name only once.
    EXPECT_EQ(Subkeys(HKEY_CLASSES_ROOT, ""), (std::vector<std::string>{"P.Both", "P.Machine", "P.User"}));
    // A new key through the view goes to the machine's classes.
    SetText(HKEY_CLASSES_ROOT, "P.New", nullptr, "new");
    EXPECT_EQ(Default(HKEY_LOCAL_MACHINE, "Software\\Classes\\P.New"), "new");
    // Deleting the user's key uncovers the machine's.
    EXPECT_EQ(RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Classes\\P.Both"), ERROR_SUCCESS);
    // With the user's copy gone, the machine's default value shows through.
    EXPECT_EQ(Default(HKEY_CLASSES_ROOT, "P.Both"), "machine");
}

TEST_F(RegistryTest, NamesAndTextsWithAnyCharacterRoundTrip)
{
    // Characters the file format must escape, and Cyrillic ("Фирма" in 1251).
    const char* names[] = {"a]b[c", "per%cent", "quote\"d", "line\nbreak", "\xD4\xE8\xF0\xEC\xE0", "tab\there"};
    // Each name serves as a subkey name, a value name and the value's text, both under its own
    // subkey and in K itself.
    for (const char* name : names)
    {
        SetText(HKEY_CURRENT_USER, (std::string("K\\") + name).c_str(), name, name);
        SetText(HKEY_CURRENT_USER, "K", name, name);
    }
    const std::string copy = m_dir + "/copy";
    WriteFile(copy, ReadFile(m_path));
    UsePath(copy);
    for (const char* name : names)
    {
        EXPECT_EQ(Default(HKEY_CURRENT_USER, (std::string("K\\") + name).c_str(), name), name);
        EXPECT_EQ(Default(HKEY_CURRENT_USER, "K", name), name);
    }
    // All six subkeys must come back, so no two names merged after escaping.
    EXPECT_EQ(Subkeys(HKEY_CURRENT_USER, "K").size(), std::size(names));
    // Every line of the file is one line: no raw line break got in.
    EXPECT_EQ(ReadFile(copy).find("line\n"), std::string::npos);

    // Wide names with an unpaired surrogate survive too.
    const char16_t wideName[] = {u'w', 0xDC00, u'\u0424', 0};
    HKEY h;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, wideName, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr),
              ERROR_SUCCESS);
    // sizeof wideName is 8 bytes: three characters and the terminator, two bytes each. The query
    // below expects the same size.
    ASSERT_EQ(RegSetValueExW(h, wideName, 0, REG_SZ, reinterpret_cast<const BYTE*>(wideName), sizeof wideName),
              ERROR_SUCCESS);
    RegCloseKey(h);
    // Switching away, then to a new copy of the file just written, makes the reads below come from
    // freshly parsed text.
    UsePath(m_path);
    WriteFile(m_path + "2", ReadFile(copy));
    UsePath(m_path + "2");
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, wideName, 0, KEY_READ, &h), ERROR_SUCCESS);
    // The buffer starts zeroed and holds eight characters, so the u16string built from it ends at
    // the value's own terminator.
    char16_t back[8] = {};
    DWORD size = sizeof back;
    EXPECT_EQ(RegQueryValueExW(h, wideName, nullptr, nullptr, reinterpret_cast<BYTE*>(back), &size), ERROR_SUCCESS);
    EXPECT_EQ(size, sizeof wideName);
    EXPECT_EQ(std::u16string(back), std::u16string(wideName));
    RegCloseKey(h);
}

TEST_F(RegistryTest, CorruptFileIsReportedAndNeverOverwritten)
{
    const std::string bad = "Q9 registry 1\n[HKEY_CURRENT_USER\\A]\n@=sz:\"ok\"\nthis is no value\n";
    WriteFile(m_path, bad);
    HKEY h;
    // While the file is corrupt, both reading and creating keys fail with ERROR_BADDB.
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "A", 0, KEY_READ, &h), ERROR_BADDB);
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "B", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr),
              ERROR_BADDB);
    char why[512];
    // A positive count means a load error is held; once a load succeeds the call returns 0.
    ASSERT_GT(Q9RegGetLoadError(why, sizeof why), 0u);
    EXPECT_NE(std::string(why).find("line 4"), std::string::npos) << why;
    EXPECT_EQ(ReadFile(m_path), bad);

    // Other broken files, each refused with its line.
    const char* broken[] = {
        "not a registry\n",
        "Q9 registry 1\n@=sz:\"value before key\"\n",
        "Q9 registry 1\n[HKEY_NOWHERE\\A]\n",
        "Q9 registry 1\n[HKEY_CURRENT_USER\\A]\n@=sz:\"bad %ZZ escape\"\n",
        "Q9 registry 1\n[HKEY_CURRENT_USER\\A]\n[HKEY_CURRENT_USER\\a]\n",
        "Q9 registry 1\n[HKEY_CURRENT_USER\\A]\n\"v\"=dword:1\n",
        "Q9 registry 1\n[HKEY_CURRENT_USER\\A]\n\"v\"=hex(3):01,\n",
        "Q9 registry 1\n[HKEY_CURRENT_USER\\A\\\\B]\n",
    };
    // Each text is parsed directly, without a file. Among the cases are a missing header, a value
    // before any key, an unknown root, a bad percent escape, one key repeated in another case, and
    // a doubled backslash in a key path.
    for (const char* text : broken)
    {
        // A fresh tree per text, so nothing parsed earlier can hide a failure.
        q9reg::Hives hives;
        std::string error;
        EXPECT_FALSE(q9reg::ParseRegistry(text, &hives, &error)) << text;
        // rfind at position 0 checks that the message begins with "line ".
        EXPECT_EQ(error.rfind("line ", 0), 0u) << error;
    }

    // Mended, the file loads again.
    WriteFile(m_path, "Q9 registry 1\n[HKEY_CURRENT_USER\\A]\n@=sz:\"ok\"\n");
    EXPECT_EQ(Default(HKEY_CURRENT_USER, "A"), "ok");
    EXPECT_EQ(Q9RegGetLoadError(why, sizeof why), 0u);
}

void CollectFault(void* context, const char* text)
{
    // context is the vector handed over with the sink, and each fault text is copied into it.
    static_cast<std::vector<std::string>*>(context)->push_back(text);
}

TEST_F(RegistryTest, EachFaultGoesToTheSinkOnceAndNothingToStandardError)
{
    const std::string bad = "Q9 registry 1\n[HKEY_CURRENT_USER\\A]\nthis is no value\n";
    const std::string worse = "not a registry\n";
    auto loadError = [] {
        char why[512] = "";
        Q9RegGetLoadError(why, sizeof why);
        return std::string(why);
    };
    std::vector<std::string> faults;
    // Captures standard error for the whole test, so the last check can show the runtime wrote
    // nothing there.
    OutputCapture capture(2);

    // A fault found while no sink is installed waits for one.
    WriteFile(m_path, bad);
    HKEY h;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "A", 0, KEY_READ, &h), ERROR_BADDB);
    Q9RegSetFaultSink(&CollectFault, &faults);
    // A fault met while no sink was installed is held back and handed over exactly once when the
    // sink arrives.
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_EQ(faults[0], loadError());
    EXPECT_EQ(faults[0].rfind(m_path + ": line 3: ", 0), 0u) << faults[0];

    // Met again, the same fault is not handed again; another one is.
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "A", 0, KEY_READ, &h), ERROR_BADDB);
    EXPECT_EQ(faults.size(), 1u);
    WriteFile(m_path, worse);
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "A", 0, KEY_READ, &h), ERROR_BADDB);
    ASSERT_EQ(faults.size(), 2u);
    EXPECT_EQ(faults[1], loadError());
    EXPECT_EQ(faults[1].rfind(m_path + ": line 1: ", 0), 0u) << faults[1];

    // Mended, then broken the same way again: a new fault.
    WriteFile(m_path, "Q9 registry 1\n[HKEY_CURRENT_USER\\A]\n@=sz:\"ok\"\n");
    EXPECT_EQ(Default(HKEY_CURRENT_USER, "A"), "ok");
    WriteFile(m_path, worse);
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "A", 0, KEY_READ, &h), ERROR_BADDB);
    ASSERT_EQ(faults.size(), 3u);
    // After a successful load, meeting the earlier fault again counts as new, and its text equals
    // the previous one.
    EXPECT_EQ(faults[2], faults[1]);

    // Removed, the sink hears nothing more.
    Q9RegSetFaultSink(nullptr, nullptr);
    WriteFile(m_path, bad);
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "A", 0, KEY_READ, &h), ERROR_BADDB);
    EXPECT_EQ(faults.size(), 3u);

    // The runtime wrote nothing on standard error.
    EXPECT_EQ(capture.Take(), "");
}

TEST_F(RegistryTest, UpdateWritesOnceOrDropsEverything)
{
    ASSERT_EQ(Q9RegBeginUpdate(), ERROR_SUCCESS);
    // A second begin while an update is open is refused with ERROR_INVALID_FUNCTION, so updates do
    // not nest.
    EXPECT_EQ(Q9RegBeginUpdate(), ERROR_INVALID_FUNCTION);
    SetText(HKEY_CURRENT_USER, "U\\1", nullptr, "one");
    // Not in the file yet, but visible to this thread.
    EXPECT_EQ(ReadFile(m_path).find("U\\1"), std::string::npos);
    EXPECT_EQ(Default(HKEY_CURRENT_USER, "U\\1"), "one");
    ASSERT_EQ(Q9RegEndUpdate(TRUE), ERROR_SUCCESS);
    // Ending with TRUE writes the held changes to the file in one go.
    EXPECT_NE(ReadFile(m_path).find("[HKEY_CURRENT_USER\\U\\1]"), std::string::npos);

    ASSERT_EQ(Q9RegBeginUpdate(), ERROR_SUCCESS);
    SetText(HKEY_CURRENT_USER, "U\\2", nullptr, "two");
    EXPECT_EQ(RegDeleteTreeA(HKEY_CURRENT_USER, "U\\1"), ERROR_SUCCESS);
    // Ending with FALSE drops the new key and the deletion alike.
    ASSERT_EQ(Q9RegEndUpdate(FALSE), ERROR_SUCCESS);
    EXPECT_EQ(Default(HKEY_CURRENT_USER, "U\\1"), "one");
    EXPECT_EQ(Default(HKEY_CURRENT_USER, "U\\2"), "<error 2>");
    // With no update open, ending one is refused.
    EXPECT_EQ(Q9RegEndUpdate(TRUE), ERROR_INVALID_FUNCTION);
}

TEST_F(RegistryTest, ConcurrentProcessesLoseNoWrite)
{
    constexpr int kChildren = 4;
    constexpr int kKeys = 15;
    std::vector<pid_t> pids;
    for (int c = 0; c < kChildren; ++c)
    {
        // Each child creates 15 keys of its own under P and exits with its count of failures as
        // its status. The parent then expects all 60 keys, so no child's write replaced another's.
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0)
        {
            int failures = 0;
            for (int k = 0; k < kKeys; ++k)
            {
                HKEY h;
                const std::string key = "P\\" + std::to_string(c) + "_" + std::to_string(k);
                if (RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h,
                                    nullptr) != ERROR_SUCCESS)
                    ++failures;
                else
                    RegCloseKey(h);
            }
            // _exit ends the child without running exit handlers or the rest of the test program.
            _exit(failures);
        }
        pids.push_back(pid);
    }
    for (pid_t pid : pids)
    {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // A child that crashed or failed any create fails this check.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // 4 children times 15 keys gives 60 expected subkeys.
    EXPECT_EQ(Subkeys(HKEY_CURRENT_USER, "P").size(), static_cast<size_t>(kChildren * kKeys));
    // No temporary file is left behind.
    EXPECT_FALSE(std::filesystem::exists(m_path + ".tmp"));
}

// Works on q9reg's in-memory tree without files: it formats the tree, parses the text back, and
// expects the second format to give the same text.
TEST(RegistryFileTest, FormatParseRoundTrip)
{
    q9reg::Hives hives;
    // The second name holds a backslash and a percent sign inside a single key name; both must be
    // escaped in the file.
    q9reg::Key* k = hives.machine.MakeChild(u"Software", nullptr)->MakeChild(u"x\\y%", nullptr);
    k->SetValue(u"", REG_SZ, std::string("a\0\0\0", 4)); // "a"
    k->SetValue(u"odd", REG_SZ, std::string("abc", 3));  // not a whole string: kept as hex
    k->SetValue(u"dw", REG_DWORD, std::string("\x01\x02\x03\x04", 4));
    // An empty binary value must survive the round trip too.
    k->SetValue(u"bin", REG_BINARY, std::string());
    // A key with no values and no subkeys must still be written and read back.
    hives.user.MakeChild(u"empty", nullptr);
    const std::string text = q9reg::FormatRegistry(hives);
    q9reg::Hives back;
    std::string error;
    ASSERT_TRUE(q9reg::ParseRegistry(text, &back, &error)) << error << "\n" << text;
    EXPECT_EQ(q9reg::FormatRegistry(back), text);
    // Lookups ignore case, as the upper-case names show.
    const q9reg::Key* k2 = back.machine.Child(u"SOFTWARE")->Child(u"X\\Y%");
    ASSERT_NE(k2, nullptr);
    EXPECT_EQ(k2->FindValue(u"ODD")->data, "abc");
    EXPECT_EQ(k2->FindValue(u"dw")->data, std::string("\x01\x02\x03\x04", 4));
    EXPECT_NE(back.user.Child(u"empty"), nullptr);
}

} // namespace
