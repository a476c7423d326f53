// The platform's calls on files: a test's fault fails each of them where
// its system call would be made (and is told the file's path), a small file
// is read whole within its limit, a file made anew is whole or gone, and a
// rename never replaces a file.
#include "platform/q9sys/Q9File.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "tests/support/TempFile.h"

namespace
{

// The calls a fault was asked about, as "call path", and told of once
// made, as "made call path"; each fails with g_error when its name is
// g_failing.
std::vector<std::string> g_asked;
std::string g_failing;
int g_error = 0;

int RecordingFault(const char* call, const char* path, bool done)
{
    g_asked.push_back(std::string(done ? "made " : "") + call + " " + path);
    return !done && g_failing == call ? g_error : 0;
}

class Q9FileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string templ = ::testing::TempDir() + "q9file_XXXXXX";
        ASSERT_NE(::mkdtemp(templ.data()), nullptr);
        m_dir = templ;
    }
    void TearDown() override
    {
        Q9FileFaultForTest(nullptr);
        g_asked.clear();
        g_failing.clear();
        std::filesystem::remove_all(m_dir);
    }

    std::string Write(const std::string& name, const std::string& bytes)
    {
        const std::string path = m_dir + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    std::string m_dir;
};

TEST_F(Q9FileTest, AFaultFailsEachCallWhereItsSystemCallWouldBeMade)
{
    const std::string path = Write("f", "0123456789");
    const std::string other = m_dir + "/g";
    struct Case
    {
        const char* call;
        std::function<bool(int fd)> run; // true when the call succeeded
    };
    char buffer[4];
    const struct timespec times[2] = {{1790000000, 0}, {1790000000, 0}};
    const Case cases[] = {
        {"open", [&](int) { return Q9FileOpen(path.c_str(), O_RDONLY) >= 0; }},
        {"read", [&](int fd) { return Q9FileRead(fd, buffer, sizeof buffer, 2) == 4; }},
        {"write", [&](int fd) { return Q9FileWrite(fd, "ab", 2); }},
        {"write", [&](int fd) { return Q9FileWrite(fd, "ab", 2, 8); }},
        {"allocate", [&](int fd) { return Q9FileAllocate(fd, 0, 10) == 0; }},
        {"map",
         [&](int fd) {
             void* p = Q9FileMap(fd, static_cast<size_t>(::sysconf(_SC_PAGESIZE)), 0);
             return p && ::munmap(p, static_cast<size_t>(::sysconf(_SC_PAGESIZE))) == 0;
         }},
        {"exists", [&](int) { return Q9FileExists(path.c_str()) == 1; }},
        {"truncate", [&](int) { return Q9FileTruncate(path.c_str(), 3) == 0; }},
        {"truncate", [&](int fd) { return Q9FileCut(fd, 3) == 0; }},
        {"settimes", [&](int fd) { return Q9FileSetTimes(fd, times) == 0; }},
        {"setmode", [&](int fd) { return Q9FileSetMode(fd, 0640) == 0; }},
        {"rename", [&](int) { return Q9FileRename(path.c_str(), other.c_str()) == 0; }},
        {"remove", [&](int) { return Q9FileRemove(path.c_str()) == 0; }},
    };
    Q9FileFaultForTest(&RecordingFault);
    g_error = EIO;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.call);
        Write("f", "0123456789");
        std::filesystem::remove(other);
        const int fd = ::open(path.c_str(), O_RDWR);
        ASSERT_GE(fd, 0);
        struct stat before = {};
        ASSERT_EQ(::fstat(fd, &before), 0);
        // Failed, with the fault's error, the file as it was.
        g_failing = c.call;
        g_asked.clear();
        errno = 0;
        EXPECT_FALSE(c.run(fd));
        EXPECT_EQ(errno, EIO);
        EXPECT_EQ(g_asked, std::vector<std::string>{std::string(c.call) + " " + path});
        struct stat after = {};
        ASSERT_EQ(::stat(path.c_str(), &after), 0);
        EXPECT_EQ(FileBytes(path), "0123456789");
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_mtime, before.st_mtime);
        // Made when the fault lets it, and the fault told so.
        g_failing.clear();
        g_asked.clear();
        EXPECT_TRUE(c.run(fd));
        EXPECT_EQ(g_asked, (std::vector<std::string>{std::string(c.call) + " " + path,
                                                     "made " + std::string(c.call) + " " + path}));
        ::close(fd);
    }
    EXPECT_EQ(FileBytes(path), "<missing>");
    // Closed all the same when a fault fails the close.
    const int fd = ::open(Write("h", "h").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    g_failing = "close";
    EXPECT_EQ(Q9FileClose(fd), -1);
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
}

// A write at an offset writes there, whatever the file's offset, and says
// how much it wrote.
TEST_F(Q9FileTest, AWriteAtAnOffsetSaysHowMuchItWrote)
{
    const std::string path = Write("f", "0123456789");
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    size_t written = 99;
    EXPECT_TRUE(Q9FileWrite(fd, "ab", 2, 4, &written));
    EXPECT_EQ(written, 2u);
    EXPECT_TRUE(Q9FileWrite(fd, "x", 1));
    EXPECT_EQ(FileBytes(path), "x123ab6789");
    ::close(fd);
    // A descriptor open for reading only writes nothing.
    const int in = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(in, 0);
    written = 99;
    EXPECT_FALSE(Q9FileWrite(in, "ab", 2, 0, &written));
    EXPECT_EQ(errno, EBADF);
    EXPECT_EQ(written, 0u);
    ::close(in);
    EXPECT_EQ(FileBytes(path), "x123ab6789");
}

TEST_F(Q9FileTest, ASmallFileIsReadWholeWithinItsLimit)
{
    const std::string path = Write("small", std::string(5000, 'x'));
    std::string text = "old";
    EXPECT_EQ(Q9FileReadSmall(path.c_str(), 5000, &text), 1);
    EXPECT_EQ(text, std::string(5000, 'x'));
    EXPECT_EQ(Q9FileReadSmall(path.c_str(), 4999, &text), -1);
    EXPECT_EQ(errno, EFBIG);
    EXPECT_EQ(Q9FileReadSmall((m_dir + "/none").c_str(), 10, &text), 0);
    EXPECT_EQ(text, "");
    EXPECT_EQ(Q9FileReadSmall(m_dir.c_str(), 10, &text), -1);
    EXPECT_EQ(errno, EISDIR);
    // An error of its read, not the end of the file.
    Q9FileFaultForTest(&RecordingFault);
    g_failing = "read";
    g_error = EIO;
    EXPECT_EQ(Q9FileReadSmall(path.c_str(), 5000, &text), -1);
    EXPECT_EQ(errno, EIO);
}

TEST_F(Q9FileTest, AFileMadeAnewIsWholeOrGoneAndARenameNeverReplaces)
{
    const std::string path = Write("made", "an older and longer text");
    ASSERT_TRUE(Q9FileCreate(path.c_str(), "12\n"));
    EXPECT_EQ(FileBytes(path), "12\n");
    ASSERT_TRUE(Q9FileAppend(path.c_str(), "more\n"));
    EXPECT_EQ(FileBytes(path), "12\nmore\n");
    EXPECT_FALSE(Q9FileAppend((m_dir + "/none").c_str(), "x"));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(FileBytes(m_dir + "/none"), "<missing>");

    Q9FileFaultForTest(&RecordingFault);
    g_failing = "write";
    g_error = ENOSPC;
    EXPECT_FALSE(Q9FileCreate(path.c_str(), "12\n"));
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_EQ(FileBytes(path), "<missing>");
    Q9FileFaultForTest(nullptr);

    const std::string a = Write("a", "a");
    const std::string b = Write("b", "b");
    EXPECT_EQ(Q9FileRename(a.c_str(), b.c_str()), -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(FileBytes(a), "a");
    EXPECT_EQ(FileBytes(b), "b");
    EXPECT_EQ(Q9FileRename(a.c_str(), (m_dir + "/c").c_str()), 0);
    EXPECT_EQ(FileBytes(m_dir + "/c"), "a");
    EXPECT_EQ(Q9FileExists(a.c_str()), 0);
    EXPECT_EQ(Q9FileExists((m_dir + "/c").c_str()), 1);
}

} // namespace
