// The guide's way to find the journal Init kept without reading the log: its
// command, run on a folder of journals kept by the renaming Init does
// (Q9MapFileKeep), names the newest one, also among more than ten kept
// within one second ("-1" to "-11" after the time).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "platform/q9sys/Q9MapFile.h"

namespace kept_journal
{

std::string ReadText(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// What a shell command prints on its standard output.
std::string ShellOutput(const std::string& command)
{
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p)
        return out;
    char buffer[512];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;)
        out.append(buffer, n);
    ::pclose(p);
    return out;
}

TEST(KeptJournalTest, TheGuidesCommandNamesTheNewestKeptJournal)
{
    // The guide's command, for the journal of its example ini.
    const std::string folder = "/var/lib/tq4ls/";
    std::string command;
    std::istringstream lines(ReadText(INTEGRATING_MD));
    for (std::string line; std::getline(lines, line);)
        if (line.find("ls -t " + folder) != std::string::npos)
            command = line.substr(line.find("ls -t "));
    ASSERT_FALSE(command.empty()) << "the guide shows no command that finds the kept journal";

    std::string templ = ::testing::TempDir() + "q9kept_XXXXXX";
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    const std::string dir = templ;
    const std::unique_ptr<const std::string, void (*)(const std::string*)> removed(&dir, [](const std::string* d) {
        std::error_code ec;
        std::filesystem::remove_all(*d, ec);
    });
    for (size_t at = command.find(folder); at != std::string::npos; at = command.find(folder, at))
        command.replace(at, folder.size(), dir + "/");

    // Journals kept one after another: one whose last change is a second
    // before the others, then twelve changed within one second.
    const std::string journal = dir + "/session.xplog";
    const time_t second = std::time(nullptr) - 3600;
    std::string newest;
    for (int i = 0; i <= 12; ++i)
    {
        std::ofstream(journal) << "[BeginTrans]\n";
        const struct timespec changed = {i == 0 ? second - 1 : second, i * 1000L};
        const struct timespec times[2] = {changed, changed};
        ASSERT_EQ(::utimensat(AT_FDCWD, journal.c_str(), times, 0), 0);
        ASSERT_EQ(Q9MapFileKeep(journal.c_str(), &newest), 1) << i;
    }
    EXPECT_EQ(newest.substr(newest.size() - 9), "-11.xplog");
    // And the journal the new session writes, which is no kept one.
    std::ofstream(journal) << "[BeginTrans]\n";

    EXPECT_EQ(ShellOutput(command), newest + "\n") << command;
}

} // namespace kept_journal
