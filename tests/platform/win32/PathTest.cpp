/*
 * Exercises the path functions: GetCurrentDirectoryA and GetFullPathNameA against getcwd, and
 * module lookup through Q9GetModuleFromAddress and GetModuleFileNameA. Each checks the Windows
 * size convention: on success the length without the NUL, when the buffer is too small the needed
 * size.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "platform/win32/Win32Error.h"
#include "platform/win32/Win32Path.h"

namespace
{

std::string Cwd()
{
    char buf[PATH_MAX];
    return getcwd(buf, sizeof buf) ? buf : "";
}

TEST(PathTest, CurrentDirectoryWithWindowsSizes)
{
    const std::string cwd = Cwd();
    ASSERT_FALSE(cwd.empty());
    // A size query returns the length plus the NUL, and a too-small buffer returns the same
    // number. Success returns the length without the NUL.
    EXPECT_EQ(GetCurrentDirectoryA(0, nullptr), cwd.size() + 1);
    char small[2];
    EXPECT_EQ(GetCurrentDirectoryA(sizeof small, small), cwd.size() + 1);
    char buf[PATH_MAX];
    EXPECT_EQ(GetCurrentDirectoryA(sizeof buf, buf), cwd.size());
    EXPECT_EQ(std::string(buf), cwd);
}

TEST(PathTest, FullPathNamesAreMadeLexically)
{
    const std::string cwd = Cwd();
    // For a cwd of "/home", rfind gives 0 and parent is empty, so "../x" is expected to resolve to
    // "/x".
    const std::string parent = cwd.substr(0, cwd.rfind('/'));
    struct Case
    {
        const char* in;
        std::string out;
    } cases[] = {
        {"/a/b/../c/./d", "/a/c/d"},
        {"//a///b/", "/a/b/"},
        {"/..", "/"},
        {"/a/b/..", "/a"},
        {"kavel.ini", cwd + "/kavel.ini"},
        {"../x", (parent.empty() ? "" : parent) + "/x"},
    };
    for (const Case& c : cases)
    {
        char buf[PATH_MAX];
        char* file = nullptr;
        // file points at the last component inside buf; for a path ending in '/' it is null.
        EXPECT_EQ(GetFullPathNameA(c.in, sizeof buf, buf, &file), c.out.size()) << c.in;
        EXPECT_EQ(std::string(buf), c.out) << c.in;
        if (c.out.back() != '/')
        {
            EXPECT_STREQ(file, c.out.substr(c.out.rfind('/') + 1).c_str());
        }
        else
        {
            EXPECT_EQ(file, nullptr);
        }
    }
    char tiny[3];
    // "/abc" needs 5 bytes with its NUL; with only 3 available, the needed size comes back.
    EXPECT_EQ(GetFullPathNameA("/abc", sizeof tiny, tiny, nullptr), 5u);
    EXPECT_EQ(GetFullPathNameA("", sizeof tiny, tiny, nullptr), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(PathTest, ModuleOfAnAddress)
{
    // The runtime library that holds GetModuleFileNameA.
    const HMODULE runtime = Q9GetModuleFromAddress(reinterpret_cast<const void*>(&GetModuleFileNameA));
    ASSERT_NE(runtime, nullptr);
    char path[PATH_MAX];
    const DWORD n = GetModuleFileNameA(runtime, path, sizeof path);
    ASSERT_GT(n, 0u);
    EXPECT_EQ(path[0], '/');
    EXPECT_NE(std::string(path).find("libq9runtime"), std::string::npos) << path;

    // The program itself.
    char exe[PATH_MAX];
    ASSERT_GT(GetModuleFileNameA(nullptr, exe, sizeof exe), 0u);
    EXPECT_NE(std::string(exe).find("test_win32"), std::string::npos) << exe;

    // Too small: cut, NUL-terminated, ERROR_INSUFFICIENT_BUFFER.
    char cut[5];
    // Unlike the other calls, a short buffer returns its own size, 5, and holds the first 4
    // characters plus a NUL.
    EXPECT_EQ(GetModuleFileNameA(runtime, cut, sizeof cut), 5u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(std::string(cut), std::string(path, 4));
}

} // namespace
