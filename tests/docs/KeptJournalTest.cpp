// The guide's way to find the journal Init kept without reading the log: its
// command, run on a folder of journals kept by the renaming Init does
// (Q9MapFileKeep), names the newest one, also among more than ten kept
// within one second ("-1" to "-11" after the time), and never a file kept
// of a replay the host's end cut.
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
    const CFolder folder;
    const std::string& dir = folder.Path();
    const std::string command = GuideKeptJournalCommand(INTEGRATING_MD, dir);
    ASSERT_FALSE(command.empty()) << "the guide shows no command that finds the kept journal";

    // Journals kept one after another: one whose last change is a second
    // before the others, then twelve changed within one second.
    const std::string journal = dir + "/session.xplog";
    const time_t second = std::time(nullptr) - 3600;
    std::string newest;
    for (int i = 0; i <= 12; ++i)
    {
        std::ofstream(journal) << "[BeginTrans]\n";
        SetModified(journal, i == 0 ? second - 1 : second, i * 1000L);
        ASSERT_EQ(Q9MapFileKeep(journal.c_str(), &newest), 1) << i;
    }
    EXPECT_EQ(newest.substr(newest.size() - 9), "-11.xplog");
    // And the journal the new session writes, which is no kept one.
    std::ofstream(journal) << "[BeginTrans]\n";

    EXPECT_EQ(ShellOutput(command), newest + "\n") << command;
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
