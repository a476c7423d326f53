#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/win32/FileVersion.h"
#include "platform/win32/Win32Error.h"

namespace
{

std::string VersionText(const std::string& path)
{
    // 24 bytes holds the longest text, "65535.65535.65535.65535" (23 characters), plus its NUL.
    char buf[24];
    Q9GetFileVersionText(path.c_str(), buf, sizeof buf);
    return buf;
}

TEST(FileVersionTest, StampedModuleReadBackByPath)
{
    // The way the server link reads it: size, block, the fixed info at "\".
    DWORD handle = 1;
    const DWORD size = GetFileVersionInfoSizeA(Q9_STAMPED_MODULE, &handle);
    ASSERT_GT(size, 0u);
    // handle goes in as 1, so this checks that the call writes 0.
    EXPECT_EQ(handle, 0u);
    std::vector<char> block(size);
    ASSERT_TRUE(GetFileVersionInfoA(Q9_STAMPED_MODULE, handle, size, block.data()));
    VS_FIXEDFILEINFO* info = nullptr;
    UINT len = 0;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\", reinterpret_cast<LPVOID*>(&info), &len));
    EXPECT_EQ(len, sizeof(VS_FIXEDFILEINFO));
    EXPECT_EQ(info->dwSignature, VS_FFI_SIGNATURE);
    EXPECT_EQ(info->dwFileVersionMS, (3u << 16) | 0u);
    // The high word of MS is the first number and its low word the second; LS carries the third
    // and fourth, giving 3.0.12.4.
    EXPECT_EQ(info->dwFileVersionLS, (12u << 16) | 4u);
    EXPECT_EQ(VersionText(Q9_STAMPED_MODULE), "3.0.12.4");

    // Only the fixed info at the root "\" is served; a string-table query fails.
    EXPECT_FALSE(VerQueryValueA(block.data(), "\\StringFileInfo\\040904b0\\FileVersion",
                                reinterpret_cast<LPVOID*>(&info), &len));
    // A buffer one byte short of the reported size is refused.
    EXPECT_FALSE(GetFileVersionInfoA(Q9_STAMPED_MODULE, 0, size - 1, block.data()));
}

TEST(FileVersionTest, FilesWithoutVersion)
{
    const std::string dir = ::testing::TempDir();
    const std::string text = dir + "q9version_text";
    std::ofstream(text) << "no elf here";
    // A shared object cut short: its section headers lie past the end.
    std::ifstream in(Q9_STAMPED_MODULE, std::ios::binary);
    std::stringstream whole;
    whole << in.rdbuf();
    const std::string cut = dir + "q9version_cut";
    std::ofstream(cut, std::ios::binary) << whole.str().substr(0, whole.str().size() / 2);

    char self[4096];
    // readlink does not NUL-terminate, so one byte is kept free and the end is set by hand.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = 0;

    struct Case
    {
        std::string path;
        DWORD error;
    } cases[] = {
        {self, ERROR_RESOURCE_TYPE_NOT_FOUND}, // an ELF program without a stamp
        {text, ERROR_RESOURCE_TYPE_NOT_FOUND},
        {cut, ERROR_RESOURCE_TYPE_NOT_FOUND},
        {dir + "q9version_missing", ERROR_FILE_NOT_FOUND},
    };
    for (const Case& c : cases)
    {
        SetLastError(0);
        EXPECT_EQ(GetFileVersionInfoSizeA(c.path.c_str(), nullptr), 0u) << c.path;
        EXPECT_EQ(GetLastError(), c.error) << c.path;
        EXPECT_EQ(VersionText(c.path), "0.0.0.0") << c.path;
    }
    std::remove(text.c_str());
    std::remove(cut.c_str());
}

} // namespace
