// The test hook of the ini service that records every key asked for, which
// the integration guide's check of its ini keys relies on.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "platform/q9sys/Q9Ini.h"
#include "tests/support/TempFile.h"

namespace
{

using AskedKey = std::tuple<std::string, std::string, std::string>;

void RecordIniKey(void* context, const char* file, const char* section, const char* key)
{
    static_cast<std::vector<AskedKey>*>(context)->emplace_back(file, section, key);
}

TEST(Q9IniKeyRecorderTest, RecordsEveryKeyAskedUntilStopped)
{
    const TempFile file("top=1\n[Log]\nfile=a.log\n");
    void* ini = nullptr;
    ASSERT_EQ(Q9IniCustOpen(&ini, file.path().c_str()), 0u);
    void* memory = nullptr;
    ASSERT_EQ(Q9IniCustOpenFromMemory(&memory, "[mq]\nport=1\n", 12), 0u);

    std::vector<AskedKey> asked;
    Q9IniTestRecordKeys(&RecordIniKey, &asked);
    char buffer[16];
    Q9IniCustGetStr(ini, buffer, sizeof buffer, "log", "file", ""); // held, in another case
    Q9IniCustGetInt(ini, "", "top", 0);
    Q9IniCustGetInt(ini, "db", "mode", 1); // neither the section nor the key is there
    Q9IniCustGetStr(memory, buffer, sizeof buffer, "mq", "port", "");
    Q9IniTestRecordKeys(nullptr, nullptr);
    Q9IniCustGetInt(ini, "db", "conn_options", 0);

    const std::vector<AskedKey> expected = {
        {file.path(), "log", "file"}, {file.path(), "", "top"}, {file.path(), "db", "mode"}, {"", "mq", "port"}};
    EXPECT_EQ(asked, expected);

    // The reset of the service's test state stops it too.
    Q9IniTestRecordKeys(&RecordIniKey, &asked);
    Q9IniTestReset();
    Q9IniCustGetInt(ini, "db", "mode", 1);
    EXPECT_EQ(asked.size(), expected.size());

    Q9IniCustClose(memory);
    Q9IniCustClose(ini);
}

} // namespace
