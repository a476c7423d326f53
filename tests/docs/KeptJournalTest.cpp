// The guide's way to find the journal Init kept without reading the log: its
// command, run on a folder of journals kept by the renaming Init does
// (Q9MapFileKeep), names the one kept last, also among more than ten kept
// within one second, and whatever their times say (a later one's time
// earlier within its second, local time gone back an hour), and never a file
// kept of a replay the host's end cut.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/q9sys/Q9MapFile.h"
#include "tests/support/KeptJournalCommand.h"

namespace kept_journal
{

// A folder of the test's own, removed at the end.
class CFolder
{
public:
    CFolder()
    {
        std::string templ = ::testing::TempDir() + "q9kept_XXXXXX";
        EXPECT_NE(::mkdtemp(templ.data()), nullptr);
        m_dir = templ;
    }
    ~CFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    const std::string& Path() const { return m_dir; }

private:
    std::string m_dir;
};

void SetModified(const std::string& path, time_t second, long nanoseconds = 0)
{
    const struct timespec changed = {second, nanoseconds};
    const struct timespec times[2] = {changed, changed};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

TEST(KeptJournalTest, TheGuidesCommandNamesTheNewestKeptJournal)
{
    // The journals' times, in the order they are kept: whatever the times,
    // the command names the journal kept last.
    const time_t second = std::time(nullptr) - 7200;
    struct Case
    {
        const char* what;
        std::vector<std::pair<time_t, long>> times; // each journal's second and nanoseconds
    };
    std::vector<std::pair<time_t, long>> twelve = {{second - 1, 0}};
    for (int i = 1; i <= 12; ++i)
        twelve.emplace_back(second, i * 1000L);
    const Case cases[] = {
        {"one a second before, then twelve within one second", twelve},
        {"the later one's time earlier within the second", {{second, 900000000L}, {second, 100000000L}}},
        {"the same second three times", {{second, 0}, {second, 0}, {second, 0}}},
        {"local time gone back an hour", {{second, 0}, {second - 3600, 0}}},
        {"a clock set back by a day, then forward", {{second, 0}, {second - 86400, 0}, {second - 86399, 0}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const CFolder folder;
        const std::string& dir = folder.Path();
        const std::string command = GuideKeptJournalCommand(INTEGRATING_MD, dir);
        ASSERT_FALSE(command.empty()) << "the guide shows no command that finds the kept journal";
        const std::string journal = dir + "/session.xplog";
        std::string newest;
        for (size_t i = 0; i < c.times.size(); ++i)
        {
            std::ofstream(journal) << "[BeginTrans]\n" << i << "\n";
            SetModified(journal, c.times[i].first, c.times[i].second);
            ASSERT_EQ(Q9MapFileKeep(journal.c_str(), &newest), 1) << i;
        }
        // And the journal the new session writes, which is no kept one.
        std::ofstream(journal) << "[BeginTrans]\n";

        EXPECT_EQ(ShellOutput(command), newest + "\n") << command;
        std::ifstream kept(newest);
        std::string first, number;
        std::getline(kept, first);
        std::getline(kept, number);
        EXPECT_EQ(number, std::to_string(c.times.size() - 1));
    }
}

// The files Init keeps beside the journal of a replay the host's end cut,
// and a replay's marker, are never named by the command, however new: it
// still names the day's journal. The same for a journal without an
// extension, whose command is the guide's without ".xplog".
TEST(KeptJournalTest, TheGuidesCommandNamesNoFileOfACutReplay)
{
    for (const std::string extension : {".xplog", ""})
    {
        SCOPED_TRACE(extension);
        const CFolder folder;
        std::string command = GuideKeptJournalCommand(INTEGRATING_MD, folder.Path());
        ASSERT_FALSE(command.empty()) << "the guide shows no command that finds the kept journal";
        if (extension.empty())
            command.replace(command.find(".xplog"), 6, "");
        const std::string journal = folder.Path() + "/session" + extension;
        const time_t second = std::time(nullptr) - 3600;

        // The day's journal, kept.
        std::ofstream(journal) << "[BeginTrans]\n";
        SetModified(journal, second);
        std::string day;
        ASSERT_EQ(Q9MapFileKeep(journal.c_str(), &day), 1);
        // Later: a journal of a cut replay set aside, the start of one kept
        // apart under a name of its own while it is copied, and a marker.
        std::ofstream(journal) << "[BeginTrans]\n[Commit]\n";
        SetModified(journal, second + 10);
        std::string aside;
        ASSERT_EQ(Q9MapFileKeepAside(journal.c_str(), "cut-replay", &aside), 1);
        for (const char* more : {".start", ".replaying"})
        {
            std::ofstream(journal + more) << "[BeginTrans]\n";
            SetModified(journal + more, second + 20);
        }
        EXPECT_EQ(ShellOutput(command), day + "\n") << command;
    }
}

} // namespace kept_journal
