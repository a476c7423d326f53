// The test hook of the profile functions that records every key asked for,
// which the integration guide's check of its ini keys relies on.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "platform/win32/Profile.h"
#include "tests/support/TempFile.h"

namespace
{

using AskedProfileKey = std::tuple<std::string, std::string, std::string>;

void RecordProfileKey(void* context, const char* file, const char* section, const char* key)
{
    static_cast<std::vector<AskedProfileKey>*>(context)->emplace_back(file, section, key);
}

TEST(ProfileKeyRecorderTest, RecordsEveryKeyAskedUntilStopped)
{
    const TempFile file("[mq]\nport=5150\n");
    const std::string missing = file.path() + ".missing";
    std::vector<AskedProfileKey> asked;
    Q9ProfileTestRecordKeys(&RecordProfileKey, &asked);
    EXPECT_EQ(GetPrivateProfileIntA("mq", "port", 0, file.path().c_str()), 5150u);
    GetPrivateProfileIntA("mq", "timeout", 0, file.path().c_str()); // not in the file
    GetPrivateProfileIntA("mq", "port", 0, missing.c_str());        // no such file
    Q9ProfileTestRecordKeys(nullptr, nullptr);
    GetPrivateProfileIntA("mq", "port", 0, file.path().c_str());

    const std::vector<AskedProfileKey> expected = {
        {file.path(), "mq", "port"}, {file.path(), "mq", "timeout"}, {missing, "mq", "port"}};
    EXPECT_EQ(asked, expected);
}

} // namespace
