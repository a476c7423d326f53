// The mapped file writer's memory: only the chunk being written is mapped,
// whatever the file's length, and the bytes are the same as ever.
#include "platform/q9sys/Q9MapFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/q9sys/Q9File.h"
#include "tests/support/FileFaults.h"
#include "tests/support/TempFile.h"

namespace
{

const size_t kPage = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
constexpr size_t kDefaultChunk = size_t(1) << 20;

// The bytes of the file's mappings in this process (/proc/self/maps).
size_t MappedBytes(ino_t inode)
{
    std::ifstream maps("/proc/self/maps");
    size_t total = 0;
    for (std::string line; std::getline(maps, line);)
    {
        std::istringstream fields(line);
        std::string range, perms, offset, device;
        unsigned long long node = 0;
        if (!(fields >> range >> perms >> offset >> device >> node) || node != inode)
            continue;
        const size_t dash = range.find('-');
        total += std::stoull(range.substr(dash + 1), nullptr, 16) - std::stoull(range.substr(0, dash), nullptr, 16);
    }
    return total;
}

// A journal-like line of the given length: text without a zero byte, ending
// with the line end.
std::string Line(size_t n, size_t seed)
{
    std::string line = "[L" + std::to_string(seed) + "]=";
    while (line.size() + 3 < n)
        line += static_cast<char>('a' + (seed + line.size()) % 26);
    return line + "\r\r\n";
}

class Q9MapFileTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        Q9MapFileFailForTest(0);
        Q9MapFileChunkForTest(0);
    }

    TempFile m_file{"", ".xplog"};
    const std::string& Path() const { return m_file.path(); }
};

TEST_F(Q9MapFileTest, OnlyTheChunkBeingWrittenStaysMapped)
{
    struct Case
    {
        size_t chunk; // 0: the default
        size_t bytes; // written in all
    };
    const Case cases[] = {{4 * kPage, 40 * kPage}, {0, 3 * kDefaultChunk + 12345}};
    for (const Case& c : cases)
    {
        const size_t chunk = c.chunk ? c.chunk : kDefaultChunk;
        SCOPED_TRACE(chunk);
        Q9MapFileChunkForTest(c.chunk);
        FILE* f = Q9MapFileOpen(Path().c_str());
        ASSERT_NE(f, nullptr);
        struct stat st;
        ASSERT_EQ(::fstat(Q9MapFileDescriptor(f), &st), 0);

        // Lines of many lengths, so that runs cross the chunks' ends at
        // every offset; every few lines a run longer than two chunks, in one
        // piece; both through the stream and through the direct writer.
        std::string text;
        size_t largest = 0;
        for (size_t i = 0; text.size() < c.bytes; ++i)
        {
            const bool longRun = i % 97 == 50;
            const std::string line = longRun ? Line(2 * chunk + 3 * kPage + 17, i) : Line(20 + i * 37 % 700, i);
            if (i % 2)
            {
                ASSERT_EQ(1, Q9MapFileWrite(f, line.data(), line.size()));
            }
            else
            {
                ASSERT_EQ(std::fwrite(line.data(), 1, line.size(), f), line.size());
                ASSERT_EQ(std::fflush(f), 0);
            }
            text += line;
            if (longRun || i % 8 == 0)
                largest = std::max(largest, MappedBytes(st.st_ino));
        }
        EXPECT_GT(text.size(), 3 * chunk);
        EXPECT_LE(largest, chunk);
        EXPECT_GT(largest, 0u);

        // Open: the lines, then zero bytes to the end of the last chunk.
        const std::string open = FileBytes(Path());
        EXPECT_EQ(open.size(), (text.size() + chunk - 1) / chunk * chunk);
        EXPECT_EQ(open.substr(0, text.size()), text);
        EXPECT_EQ(open.find_first_not_of('\0', text.size()), std::string::npos);
        EXPECT_EQ(std::ftell(f), long(text.size()));

        // Closed: the lines alone, and nothing mapped.
        ASSERT_EQ(std::fclose(f), 0);
        EXPECT_EQ(FileBytes(Path()), text);
        EXPECT_EQ(MappedBytes(st.st_ino), 0u);
    }
}

TEST_F(Q9MapFileTest, AReservationRefusedWithinARunLeavesTheRunWhole)
{
    // The run crosses into a chunk that the disk refuses: the part that fit
    // in the mapping is taken back there, and the whole run is written with
    // write() where it began.
    Q9MapFileChunkForTest(kPage);
    FILE* f = Q9MapFileOpen(Path().c_str());
    ASSERT_NE(f, nullptr);
    const std::string first = Line(kPage - 100, 1);
    const std::string across = Line(3 * kPage, 2);
    const std::string after = Line(300, 3);
    ASSERT_EQ(1, Q9MapFileWrite(f, first.data(), first.size()));
    Q9MapFileFailForTest(1);
    ASSERT_EQ(Q9MapFileWrite(f, across.data(), across.size()), 1);
    Q9MapFileFailForTest(0);
    // Written through from there on: no zero tail.
    EXPECT_EQ(FileBytes(Path()), first + across);
    ASSERT_EQ(1, Q9MapFileWrite(f, after.data(), after.size()));
    ASSERT_EQ(std::fclose(f), 0);
    EXPECT_EQ(FileBytes(Path()), first + across + after);
}

TEST(Q9MapFileKeepTest, OnlyARegularFileWithTextIsKept)
{
    std::string templ = ::testing::TempDir() + "q9keep_XXXXXX";
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    const std::string dir = templ;
    auto write = [](const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    };
    const std::string text = "[Commit]\r\r\n";
    write(dir + "/target.xplog", text);
    ASSERT_EQ(::symlink((dir + "/target.xplog").c_str(), (dir + "/link.xplog").c_str()), 0);
    ASSERT_EQ(::mkfifo((dir + "/pipe.xplog").c_str(), 0600), 0);
    ASSERT_EQ(::mkdir((dir + "/folder.xplog").c_str(), 0700), 0);
    write(dir + "/zeros.xplog", std::string(70000, '\0'));

    struct Case
    {
        std::string path;
        int result;
    } cases[] = {
        {"/dev/null", 0},           {dir + "/none.xplog", 0},  {dir + "/pipe.xplog", 0},
        {dir + "/folder.xplog", 0}, {dir + "/zeros.xplog", 0}, {dir + "/link.xplog", 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        struct stat before;
        const bool existed = ::lstat(c.path.c_str(), &before) == 0;
        std::string kept = "x";
        EXPECT_EQ(Q9MapFileKeep(c.path.c_str(), &kept), c.result);
        struct stat after;
        if (c.result == 0)
        {
            EXPECT_EQ(kept, "");
            EXPECT_EQ(::lstat(c.path.c_str(), &after) == 0, existed);
            continue;
        }
        // A link is kept as the link: the file it names stays whole.
        EXPECT_EQ(kept.rfind(dir + "/link.", 0), 0u) << kept;
        EXPECT_NE(::lstat(c.path.c_str(), &after), 0);
        ASSERT_EQ(::lstat(kept.c_str(), &after), 0);
        EXPECT_TRUE(S_ISLNK(after.st_mode));
        EXPECT_EQ(FileBytes(kept), text);
        EXPECT_EQ(FileBytes(dir + "/target.xplog"), text);
    }
    EXPECT_EQ(FileBytes(dir + "/zeros.xplog").size(), 70000u);
    std::filesystem::remove_all(dir);
}

// The time of the file is that of its last write: a write through the
// mapping into a page already made writable moves it (the kernel would not),
// and the cut of the zero tail at the close keeps it.
TEST_F(Q9MapFileTest, TheFilesTimeIsThatOfItsLastWrite)
{
    FILE* f = Q9MapFileOpen(Path().c_str());
    ASSERT_NE(f, nullptr);
    const std::string line = Line(100, 1);
    ASSERT_EQ(1, Q9MapFileWrite(f, line.data(), line.size()));
    auto modified = [&] {
        struct stat st = {};
        EXPECT_EQ(::stat(Path().c_str(), &st), 0);
        return st.st_mtim;
    };
    auto setModified = [&](time_t when) {
        const struct timespec times[2] = {{when, 0}, {when, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, Path().c_str(), times, 0), 0);
    };

    // An hour back, then a write in the next second, into the same page.
    setModified(std::time(nullptr) - 3600);
    struct timespec now;
    ASSERT_EQ(::clock_gettime(CLOCK_REALTIME_COARSE, &now), 0);
    const time_t first = now.tv_sec;
    while (now.tv_sec == first)
    {
        ::usleep(10000);
        ASSERT_EQ(::clock_gettime(CLOCK_REALTIME_COARSE, &now), 0);
    }
    ASSERT_EQ(1, Q9MapFileWrite(f, line.data(), line.size()));
    EXPECT_GE(modified().tv_sec, now.tv_sec);
    EXPECT_LE(modified().tv_sec, std::time(nullptr));

    // The close cuts the zero tail and keeps the time.
    setModified(1790000000);
    ASSERT_EQ(std::fclose(f), 0);
    EXPECT_EQ(FileBytes(Path()), line + line);
    EXPECT_EQ(modified().tv_sec, 1790000000);
    EXPECT_EQ(modified().tv_nsec, 0);
}

// A file whose time cannot be set (a file system or a file that refuses
// it) costs one attempt a second, as one that takes it does, not one a
// write.
int g_timeAttempts = 0;
int RefuseTimes(const char* call, const char*, bool done)
{
    if (done || std::string(call) != "settimes")
        return 0;
    ++g_timeAttempts;
    return EPERM;
}

TEST_F(Q9MapFileTest, AFileWhoseTimeIsRefusedCostsOneAttemptASecond)
{
    FILE* f = Q9MapFileOpen(Path().c_str());
    ASSERT_NE(f, nullptr);
    g_timeAttempts = 0;
    Q9FileFaultForTest(&RefuseTimes);
    struct timespec start, end;
    ASSERT_EQ(::clock_gettime(CLOCK_REALTIME_COARSE, &start), 0);
    std::string all;
    for (int i = 0; i < 500; ++i)
    {
        const std::string line = Line(80, i);
        ASSERT_EQ(1, Q9MapFileWrite(f, line.data(), line.size()));
        all += line;
    }
    ASSERT_EQ(::clock_gettime(CLOCK_REALTIME_COARSE, &end), 0);
    Q9FileFaultForTest(nullptr);
    EXPECT_GE(g_timeAttempts, 1);
    EXPECT_LE(g_timeAttempts, end.tv_sec - start.tv_sec + 1);
    ASSERT_EQ(std::fclose(f), 0);
    EXPECT_EQ(FileBytes(Path()), all);
}

TEST_F(Q9MapFileTest, TheBytesWrittenAndTheTextBeforeTheZeroTail)
{
    FILE* f = Q9MapFileOpen(Path().c_str());
    ASSERT_NE(f, nullptr);
    const std::string line = Line(300, 1);
    EXPECT_EQ(Q9MapFileWritten(f), 0);
    EXPECT_EQ(Q9MapFileTextLength(Path().c_str()), 0);
    for (int i = 1; i <= 3; ++i)
    {
        ASSERT_EQ(1, Q9MapFileWrite(f, line.data(), line.size()));
        EXPECT_EQ(Q9MapFileWritten(f), int64_t(i * line.size()));
        EXPECT_EQ(Q9MapFileTextLength(Path().c_str()), int64_t(i * line.size()));
    }
    EXPECT_GT(FileBytes(Path()).size(), 3 * line.size());
    ASSERT_EQ(std::fclose(f), 0);
    EXPECT_EQ(Q9MapFileTextLength(Path().c_str()), int64_t(3 * line.size()));

    // Any other stream: where it stands.
    FILE* plain = std::tmpfile();
    ASSERT_NE(plain, nullptr);
    std::fputs("abc", plain);
    EXPECT_EQ(Q9MapFileWritten(plain), 3);
    std::fclose(plain);
    errno = 0;
    EXPECT_EQ(Q9MapFileTextLength((Path() + ".none").c_str()), -1);
    EXPECT_EQ(errno, ENOENT);
}

// ---- The whole text read ------------------------------------------------------

// The reads of one file (its path as the fault hook is given it) counted;
// at the read numbered at, the action: its result is the error the read
// fails with (0: the read is made, after what the action did to the file).
struct SAtRead
{
    std::string path;
    int reads = 0;
    int at = 0;
    std::function<int(const char* path)> action;
};
SAtRead g_atRead;

int AtRead(const char* call, const char* path, bool done)
{
    if (done || std::strcmp(call, "read") != 0 || g_atRead.path != path || ++g_atRead.reads != g_atRead.at)
        return 0;
    return g_atRead.action(path);
}

// The whole text of the file at path through Q9MapFileReadText, with the
// action at its read numbered at (0: none); "<errno N>" when it fails, the
// text then being empty.
std::string ReadText(const std::string& path, int at = 0, std::function<int(const char*)> action = nullptr)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    g_atRead = SAtRead{std::filesystem::canonical(path).string(), 0, at, std::move(action)};
    Q9FileFaultForTest(&AtRead);
    std::string text = "left";
    errno = 0;
    const bool read = Q9MapFileReadText(fd, &text);
    const int error = errno;
    Q9FileFaultForTest(nullptr);
    ::close(fd);
    if (read)
        return text;
    EXPECT_EQ(text, "");
    return "<errno " + std::to_string(error) + ">";
}

// Journal-like lines of at least the given length in all.
std::string Lines(size_t bytes)
{
    std::string text;
    for (size_t i = 0; text.size() < bytes; ++i)
        text += Line(300 + i % 200, i);
    return text;
}

TEST_F(Q9MapFileTest, TheTextReadWholeEndsBeforeItsZeroTail)
{
    const std::string lines = Lines(200000);
    const std::string inner("[Commit]\0\0x", 11);
    struct Case
    {
        std::string bytes;
        std::string text;
    };
    const Case cases[] = {
        {"", ""},
        {std::string(4096, '\0'), ""},
        {"[Commit]\r\r\n", "[Commit]\r\r\n"},
        {"[Commit]", "[Commit]"},
        {"[Commit]\r\r\n" + std::string(100, '\0'), "[Commit]\r\r\n"},
        // Zero bytes before other bytes are the file's own.
        {inner + std::string(100, '\0'), inner},
        // Several reads, and a zero tail longer than one read.
        {lines, lines},
        {lines + std::string(70000, '\0'), lines},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.bytes.size());
        std::ofstream(Path(), std::ios::binary | std::ios::trunc) << c.bytes;
        EXPECT_EQ(ReadText(Path()), c.text);
    }

    // A journal being written: its lines, without the rest of its chunk.
    FILE* f = Q9MapFileOpen(Path().c_str());
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(Q9MapFileWrite(f, lines.data(), lines.size()));
    EXPECT_GT(FileBytes(Path()).size(), lines.size());
    EXPECT_EQ(ReadText(Path()), lines);
    ASSERT_EQ(std::fclose(f), 0);
}

TEST_F(Q9MapFileTest, AReadThatFailsIsNeverTakenForTheEnd)
{
    const std::string lines = Lines(200000);
    const std::string bytes = lines + std::string(70000, '\0');
    std::ofstream(Path(), std::ios::binary | std::ios::trunc) << bytes;
    // The reads of the whole text, counted: the end looked for backwards
    // over the zero tail, then the text in steps.
    const std::string error = "<errno " + std::to_string(EIO) + ">";
    ASSERT_EQ(ReadText(Path(), -1, [](const char*) { return 0; }), lines);
    const int reads = g_atRead.reads;
    ASSERT_GE(reads, 5);

    // Any read that fails fails the whole read, with its error, and no read
    // follows it; so does a file found shorter than the end found (cut to
    // half its length at that read): never a shorter text.
    for (int at = 1; at <= reads; ++at)
    {
        SCOPED_TRACE(at);
        EXPECT_EQ(ReadText(Path(), at, [](const char*) { return EIO; }), error);
        EXPECT_EQ(g_atRead.reads, at);
        EXPECT_EQ(ReadText(Path(), at, [](const char*) { return ENOMEM; }), "<errno " + std::to_string(ENOMEM) + ">");
        EXPECT_EQ(
            ReadText(Path(), at,
                     [&bytes](const char* path) { return ::truncate(path, off_t(bytes.size() / 2)) ? errno : 0; }),
            error);
        std::ofstream(Path(), std::ios::binary | std::ios::trunc) << bytes;
    }
}

TEST_F(Q9MapFileTest, TheTextReadWholeIsReadOnWhileTheFileGrows)
{
    // Lines written while the text is read, at the file's end or into its
    // zero tail (as the mapped writer writes its next lines), at the first
    // read of the text and at its last.
    const std::string lines = Lines(200000);
    const std::string more = Lines(1000);
    struct Case
    {
        size_t tail; // zero bytes after the lines
        bool last;   // at the last read of the text, not its first
    };
    const Case cases[] = {{0, false}, {0, true}, {70000, false}, {70000, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.tail << " " << c.last);
        std::ofstream(Path(), std::ios::binary | std::ios::trunc) << lines << std::string(c.tail, '\0');
        ASSERT_EQ(ReadText(Path(), -1, [](const char*) { return 0; }), lines);
        const int reads = g_atRead.reads;
        // The end scan reads once, or twice over a tail longer than a read.
        const int at = c.last ? reads : (c.tail > 65536 ? 3 : 2);
        const auto write = [&lines, &more](const char* path) {
            const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
            const bool done =
                fd >= 0 && ::pwrite(fd, more.data(), more.size(), off_t(lines.size())) == ssize_t(more.size());
            if (fd >= 0)
                ::close(fd);
            return done ? 0 : EIO;
        };
        EXPECT_EQ(ReadText(Path(), at, write), lines + more);
    }
}

// A folder of the test's own, removed at the end.
class Q9MapFileFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string templ = ::testing::TempDir() + "q9keep_XXXXXX";
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        m_dir = templ;
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::string Write(const std::string& name, const std::string& bytes, time_t modified = 1790000000)
    {
        const std::string path = m_dir + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        const struct timespec times[2] = {{modified, 0}, {modified, 0}};
        EXPECT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        return path;
    }

    // The names in the folder, with their bytes.
    std::map<std::string, std::string> Files() const
    {
        std::map<std::string, std::string> files;
        for (const auto& e : std::filesystem::directory_iterator(m_dir))
            files[e.path().filename().string()] = FileBytes(e.path().string());
        return files;
    }

    static std::string Stamp(time_t when)
    {
        struct tm local = {};
        localtime_r(&when, &local);
        char text[32];
        std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
        return text;
    }

    std::string m_dir;
};

TEST_F(Q9MapFileFolderTest, KeptAsideUnderATagBeforeItsTime)
{
    const std::string t = Stamp(1790000000);
    const std::string text = "[Commit]\r\r\n";
    struct Case
    {
        std::string name;
        const char* tag;
        int result;
        std::string kept; // the name it is kept under
    } cases[] = {
        {"session.xplog", "cut-replay", 1, "session.cut-replay." + t + ".xplog"},
        {"session.xplog", "cut-replay", 1, "session.cut-replay." + t + "_0001.xplog"},
        {"session", "cut-replay", 1, "session.cut-replay." + t},
        {"none.xplog", "cut-replay", 0, ""},
        {"a.xplog", "", -1, ""},
        {"b.xplog", "x/y", -1, ""},
        {"c.xplog", nullptr, -1, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name + " " + std::to_string(c.result));
        const std::string path = c.name == "none.xplog" ? m_dir + "/none.xplog" : Write(c.name, text);
        std::string kept = "x";
        errno = 0;
        // The name is told while the file still has its own and the name
        // is free.
        std::string told;
        const auto before = [&](const std::string& name) {
            told = name;
            EXPECT_TRUE(std::filesystem::exists(path));
            EXPECT_FALSE(std::filesystem::exists(name));
            return true;
        };
        EXPECT_EQ(Q9MapFileKeepAside(path.c_str(), c.tag, &kept, before), c.result);
        if (c.result == 1)
        {
            EXPECT_EQ(told, kept);
            EXPECT_EQ(kept, m_dir + "/" + c.kept);
            EXPECT_EQ(FileBytes(kept), text);
            EXPECT_FALSE(std::filesystem::exists(path));
        }
        else if (c.result == -1)
        {
            EXPECT_EQ(errno, EINVAL);
            EXPECT_EQ(FileBytes(path), text);
        }
    }
}

TEST_F(Q9MapFileFolderTest, TheStartOfAFileIsKeptWholeUnderItsKeptName)
{
    const std::string t = Stamp(1790000000);
    const std::string all = "[Commit]\r\r\n[Rollback]\r\r\n" + std::string(5000, '\0');
    const std::string path = Write("session.xplog", all);
    // A copy a death cut short, which the next copy empties.
    Write("session.xplog.start", "[Com");

    ASSERT_EQ(::chmod(path.c_str(), 0604), 0);
    std::string kept;
    ASSERT_EQ(Q9MapFileKeepStart(path.c_str(), 11, &kept), 1) << std::strerror(errno);
    EXPECT_EQ(kept, m_dir + "/session." + t + ".xplog");
    ASSERT_EQ(Q9MapFileKeepStart(path.c_str(), 11, &kept), 1) << std::strerror(errno);
    EXPECT_EQ(kept, m_dir + "/session." + t + "_0001.xplog");
    const std::map<std::string, std::string> expected = {
        {"session.xplog", all},
        {"session." + t + ".xplog", "[Commit]\r\r\n"},
        {"session." + t + "_0001.xplog", "[Commit]\r\r\n"},
    };
    EXPECT_EQ(Files(), expected);
    // With the file's time and permissions.
    struct stat st = {};
    ASSERT_EQ(::stat(kept.c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, 1790000000);
    EXPECT_EQ(st.st_mode & 07777, 0604u);

    // The name is told before the copy takes it; refused, nothing is kept.
    // Told, and its rename failed, the whole copy stays under
    // "<path>.start", to be renamed to the name told.
    const std::string next = m_dir + "/session." + t + "_0002.xplog";
    std::vector<std::string> told;
    const auto refuse = [&](const std::string& name) {
        told.push_back(name);
        errno = EROFS;
        return false;
    };
    EXPECT_EQ(Q9MapFileKeepStart(path.c_str(), 11, &kept, refuse), -1);
    EXPECT_EQ(errno, EROFS);
    EXPECT_EQ(told, std::vector<std::string>{next});
    EXPECT_EQ(Files(), expected);
    const auto agree = [&](const std::string& name) {
        told.push_back(name);
        EXPECT_EQ(FileBytes(path + ".start"), "[Commit]\r\r\n");
        return true;
    };
    Q9FileFaultForTest(
        [](const char* call, const char*, bool done) { return !done && std::string(call) == "rename" ? EACCES : 0; });
    EXPECT_EQ(Q9MapFileKeepStart(path.c_str(), 11, &kept, agree), -1);
    Q9FileFaultForTest(nullptr);
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(told, (std::vector<std::string>{next, next}));
    std::map<std::string, std::string> left = expected;
    left["session.xplog.start"] = "[Commit]\r\r\n";
    EXPECT_EQ(Files(), left);
    ASSERT_EQ(::unlink((path + ".start").c_str()), 0);

    // More bytes than the file holds: nothing kept.
    errno = 0;
    EXPECT_EQ(Q9MapFileKeepStart(path.c_str(), all.size() + 1, &kept), -1);
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(Files(), expected);
    EXPECT_EQ(Q9MapFileKeepStart((m_dir + "/none").c_str(), 1, &kept), -1);
    EXPECT_EQ(errno, ENOENT);
}

// A new kept name sorts after every kept name of the same file and tag in
// the folder, in byte order: the name of the file's time when it does, else
// the newest kept name's time part with a suffix after it. Names of other
// tags, of the file without its extension and a copy being made are not
// kept names of it.
TEST_F(Q9MapFileFolderTest, AKeptNameSortsAfterEveryKeptNameBeforeIt)
{
    const time_t when = 1790000000;
    const std::string t = Stamp(when);
    const std::string later = Stamp(when + 86400 * 400);
    const std::string earlier = Stamp(when - 3600);
    enum EKeep
    {
        plain,
        aside,
        start
    };
    struct Case
    {
        const char* what;
        std::string file; // the file kept
        EKeep keep;
        std::vector<std::string> there; // kept names already in the folder
        std::string kept;
    };
    const Case cases[] = {
        {"none before", "session.xplog", plain, {}, "session." + t + ".xplog"},
        {"an earlier one", "session.xplog", plain, {"session." + earlier + ".xplog"}, "session." + t + ".xplog"},
        {"the same second twice", "session.xplog", plain, {"session." + t + ".xplog"}, "session." + t + "_0001.xplog"},
        {"the same second three times",
         "session.xplog",
         plain,
         {"session." + t + ".xplog", "session." + t + "_0001.xplog"},
         "session." + t + "_0002.xplog"},
        {"beyond 9", "session.xplog", plain, {"session." + t + "_0009.xplog"}, "session." + t + "_0010.xplog"},
        {"beyond 9999", "session.xplog", plain, {"session." + t + "_9999.xplog"}, "session." + t + "_9999_0001.xplog"},
        {"a newest name of a later time",
         "session.xplog",
         plain,
         {"session." + later + ".xplog", "session." + t + ".xplog"},
         "session." + later + "_0001.xplog"},
        {"names kept with -N",
         "session.xplog",
         plain,
         {"session." + t + ".xplog", "session." + t + "-1.xplog", "session." + t + "-2.xplog",
          "session." + t + "-10.xplog"},
         "session." + t + "_0001.xplog"},
        {"no kept name among other files",
         "session.xplog",
         plain,
         {"session.cut-replay." + later + ".xplog", "session.xplog.start", "session.xplog.replaying",
          "session." + later + ".txt", "other." + later + ".xplog", "session." + later + "x.xplog"},
         "session." + t + ".xplog"},
        {"a cut replay's after its own",
         "session.xplog",
         aside,
         {"session." + later + ".xplog", "session.cut-replay." + t + ".xplog"},
         "session.cut-replay." + t + "_0001.xplog"},
        {"a start copy", "session.xplog", start, {"session." + t + ".xplog"}, "session." + t + "_0001.xplog"},
        {"without an extension",
         "session",
         plain,
         {"session." + later + ".xplog", "session." + t},
         "session." + t + "_0001"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directory(m_dir);
        for (const std::string& name : c.there)
            Write(name, "[Commit]\r\r\n");
        const std::string path = Write(c.file, "[Rollback]\r\r\n", when);
        std::string kept;
        const int result = c.keep == plain   ? Q9MapFileKeep(path.c_str(), &kept)
                           : c.keep == aside ? Q9MapFileKeepAside(path.c_str(), "cut-replay", &kept)
                                             : Q9MapFileKeepStart(path.c_str(), 13, &kept);
        ASSERT_EQ(result, 1) << std::strerror(errno);
        EXPECT_EQ(kept, m_dir + "/" + c.kept);
        EXPECT_EQ(FileBytes(kept), "[Rollback]\r\r\n");
    }
}

// ---- Writes that cannot be made whole ---------------------------------------

// A time in nanoseconds.
long long Nanoseconds(const struct timespec& t)
{
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

// Lines of exactly total bytes in all, written whole; their bytes.
std::string WriteLines(FILE* f, size_t total, size_t seed)
{
    std::string all;
    while (all.size() < total)
    {
        const size_t left = total - all.size();
        const std::string line = Line(left < 200 ? left : 100, seed++);
        EXPECT_EQ(Q9MapFileWrite(f, line.data(), line.size()), 1);
        all += line;
    }
    EXPECT_EQ(all.size(), total);
    return all;
}

// A write the disk refuses (a full disk, an I/O error), wherever it falls,
// leaves nothing of it: the file holds the whole lines before it, then
// zero bytes only, and its end is where the write began. It fails again
// while the disk refuses, and once the disk takes bytes again the next
// lines follow the whole ones; the closed file holds exactly those.
TEST_F(Q9MapFileTest, AWriteTheDiskRefusesLeavesNothingOfIt)
{
    struct Case
    {
        const char* what;
        size_t before;       // the bytes written whole before
        size_t size;         // the write refused
        const char* refused; // the call that refuses the mapping
        int allocationsFirst;
    };
    const Case cases[] = {
        {"the first write", 0, 300, "allocate", 0},
        {"a chunk's first byte", kPage, 300, "allocate", 0},
        {"across a chunk's end", kPage - 100, 300, "allocate", 0},
        {"a run longer than a chunk", kPage - 100, 2 * kPage + 300, "allocate", 1},
        {"a mapping refused across a chunk's end", kPage - 100, 300, "map", 0},
    };
    for (const int error : {ENOSPC, EIO})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(c.what) + " " + std::strerror(error));
            Q9MapFileChunkForTest(kPage);
            FILE* f = Q9MapFileOpen(Path().c_str());
            ASSERT_NE(f, nullptr);
            std::string whole = WriteLines(f, c.before, 1);
            const std::string refused = Line(c.size, 500);
            {
                q9test::CFileFaults faults(Path(), {{c.refused, error}, {"write", error}}, c.allocationsFirst);
                for (int i = 0; i < 2; ++i)
                {
                    errno = 0;
                    EXPECT_EQ(Q9MapFileWrite(f, refused.data(), refused.size()), -1);
                    EXPECT_EQ(errno, error);
                    EXPECT_EQ(Q9MapFileWritten(f), int64_t(whole.size()));
                    EXPECT_EQ(TextOf(FileBytes(Path())), whole);
                }
                // Through the stream: its write or its flush fails.
                const bool put = std::fputs(refused.c_str(), f) != EOF;
                EXPECT_FALSE(put && std::fflush(f) == 0);
                std::clearerr(f);
                EXPECT_EQ(TextOf(FileBytes(Path())), whole);
            }
            for (int i = 0; i < 3; ++i)
            {
                const std::string line = Line(150 + 40 * i, 700 + i);
                EXPECT_EQ(Q9MapFileWrite(f, line.data(), line.size()), 1);
                whole += line;
            }
            EXPECT_EQ(Q9MapFileWritten(f), int64_t(whole.size()));
            EXPECT_EQ(TextOf(FileBytes(Path())), whole);
            ASSERT_EQ(std::fclose(f), 0);
            EXPECT_EQ(FileBytes(Path()), whole);
        }
}

// A write that writes a part and then fails (here: past the file size the
// process may write, as a disk that fills in the middle of a write) is
// taken back: cut off, or, when the file cannot be cut, overwritten with
// zeros; the next write begins where it began, and the file's time is that
// of the last whole write, to the nanosecond. A part that can be taken back
// neither way stays, and nothing is written after it. Each case runs in a
// child process, whose file size limit is its own.
TEST_F(Q9MapFileTest, APartWrittenIsTakenBackOrEndsTheWriting)
{
    struct Case
    {
        const char* what;
        std::map<std::string, int> faults;
        int result;    // of the write that fails after a part
        int error;     // its errno
        int next;      // of the write after it, with room again
        bool zeroTail; // the part left as zero bytes
    };
    const Case cases[] = {
        {"cut off", {}, -1, EFBIG, 1, false},
        {"zeroed", {{"truncate", EIO}}, -1, EFBIG, 1, true},
        {"neither", {{"truncate", EIO}, {"write", EROFS}}, -2, EIO, -2, false},
    };
    const size_t part = 20;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        int report[2];
        ASSERT_EQ(::pipe(report), 0);
        std::fflush(nullptr);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            ::close(report[0]);
            ::signal(SIGXFSZ, SIG_IGN);
            // Written with write() from the first line on.
            Q9MapFileFailForTest(1);
            FILE* f = Q9MapFileOpen(Path().c_str());
            if (!f)
                ::_exit(3);
            std::string whole;
            for (int i = 0; i < 3; ++i)
            {
                const std::string line = Line(100, i);
                if (Q9MapFileWrite(f, line.data(), line.size()) != 1)
                    ::_exit(4);
                whole += line;
            }
            // The last whole line within one second, and the failing write in
            // a later one; the clock read right before and after that line.
            struct timespec before, after, wholeFrom, wholeTo;
            do
            {
                ::clock_gettime(CLOCK_REALTIME_COARSE, &before);
                const std::string line = Line(100, 9);
                ::clock_gettime(CLOCK_REALTIME, &wholeFrom);
                if (Q9MapFileWrite(f, line.data(), line.size()) != 1)
                    ::_exit(5);
                ::clock_gettime(CLOCK_REALTIME, &wholeTo);
                whole += line;
                ::clock_gettime(CLOCK_REALTIME_COARSE, &after);
            } while (before.tv_sec != after.tv_sec);
            for (struct timespec now = after; now.tv_sec == after.tv_sec; ::clock_gettime(CLOCK_REALTIME_COARSE, &now))
                ::usleep(10000);
            struct rlimit limit;
            ::getrlimit(RLIMIT_FSIZE, &limit);
            const rlim_t unlimited = limit.rlim_cur;
            limit.rlim_cur = whole.size() + part;
            ::setrlimit(RLIMIT_FSIZE, &limit);
            int result, error, nextResult, nextError;
            struct stat st = {};
            {
                q9test::CFileFaults faults(Path(), c.faults, 0, 1);
                const std::string failing = Line(100, 10);
                errno = 0;
                result = Q9MapFileWrite(f, failing.data(), failing.size());
                error = errno;
                ::stat(Path().c_str(), &st);
                limit.rlim_cur = unlimited;
                ::setrlimit(RLIMIT_FSIZE, &limit);
                faults.Lift("truncate");
                const std::string next = Line(120, 11);
                nextResult = Q9MapFileWrite(f, next.data(), next.size());
                nextError = errno;
            }
            std::fclose(f);
            const std::string text = std::to_string(result) + " " + std::to_string(error) + " " +
                                     std::to_string(nextResult) + " " + std::to_string(nextError) + " " +
                                     std::to_string(Nanoseconds(st.st_mtim) - Nanoseconds(wholeFrom)) + " " +
                                     std::to_string(Nanoseconds(wholeTo) - Nanoseconds(st.st_mtim)) + " " +
                                     std::to_string(whole.size());
            const bool sent = ::write(report[1], text.data(), text.size()) == ssize_t(text.size());
            ::_exit(sent ? 0 : 6);
        }
        ::close(report[1]);
        std::string text;
        char buffer[256];
        for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<size_t>(n));
        ::close(report[0]);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        std::istringstream in(text);
        int result = 0, error = 0, next = 0, nextError = 0;
        long long afterWhole = -1, beforeEnd = -1;
        size_t wholeSize = 0;
        ASSERT_TRUE(in >> result >> error >> next >> nextError >> afterWhole >> beforeEnd >> wholeSize) << text;
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(next, c.next);
        std::string whole;
        for (int i = 0; i < 3; ++i)
            whole += Line(100, i);
        while (whole.size() < wholeSize)
            whole += Line(100, 9);
        ASSERT_EQ(whole.size(), wholeSize);
        const std::string bytes = FileBytes(Path());
        if (c.next == 1)
        {
            // Taken back: the file's time that of the last whole write, to
            // the nanosecond (between the clock read before and after it).
            EXPECT_GE(afterWhole, 0);
            EXPECT_GE(beforeEnd, 0);
            const std::string after = Line(120, 11);
            EXPECT_EQ(bytes.substr(0, whole.size() + after.size()), whole + after);
            // What follows is the zeros a part left when it could not be cut.
            EXPECT_EQ(bytes.size(), whole.size() + (c.zeroTail ? std::max(part, after.size()) : after.size()));
            EXPECT_EQ(TextOf(bytes), whole + after);
        }
        else
        {
            // The part stays, and the writer wrote nothing after it.
            EXPECT_EQ(nextError, c.error);
            EXPECT_EQ(bytes, whole + Line(100, 10).substr(0, part));
        }
    }
}

// ---- Taking the last write back ---------------------------------------------

// The last whole write taken back leaves the file as if it had never been
// written: its text ends where the write began, wherever it stands (in the
// chunk mapped now, across a chunk's end, written with write() once the
// mapping was given up), the next write begins there, and the file's time
// is that of the whole write before it, to the nanosecond. A take-back
// from where the last write did not begin does nothing; one at the end
// (the write failed and left nothing) has nothing to do.
TEST_F(Q9MapFileTest, TheLastWriteTakenBackLeavesTheFileAsIfItWasNeverWritten)
{
    struct Case
    {
        const char* what;
        size_t before; // the bytes written before the write taken back
        size_t size;   // the write taken back
        bool unmapped; // written with write() from the first write on
        bool followed; // another write follows it: the take-back refused
        bool failed;   // the write fails (nothing of it stays)
    };
    const Case cases[] = {
        {"in the chunk mapped now", 1000, 150, false, false, false},
        {"at a chunk's first byte", kPage, 150, false, false, false},
        {"across a chunk's end", kPage - 50, 150, false, false, false},
        {"a run longer than a chunk", kPage - 50, 2 * kPage + 150, false, false, false},
        {"written with write()", 1000, 150, true, false, false},
        {"another write followed", 1000, 150, false, true, false},
        {"a write that failed", kPage - 50, 150, false, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Q9MapFileChunkForTest(kPage);
        Q9MapFileFailForTest(c.unmapped ? 1 : 0);
        FILE* f = Q9MapFileOpen(Path().c_str());
        ASSERT_NE(f, nullptr);
        std::string whole = WriteLines(f, c.before - 100, 1);
        // The last whole write before it, and the clock around it.
        struct timespec from, to;
        const std::string last = Line(100, 50);
        ::clock_gettime(CLOCK_REALTIME, &from);
        ASSERT_EQ(Q9MapFileWrite(f, last.data(), last.size()), 1);
        ::clock_gettime(CLOCK_REALTIME, &to);
        whole += last;
        ::usleep(20000);

        const std::string line = Line(c.size, 60);
        int64_t at = -1;
        if (c.failed)
        {
            q9test::CFileFaults faults(Path(), {{"allocate", ENOSPC}, {"write", ENOSPC}});
            ASSERT_EQ(Q9MapFileWrite(f, line.data(), line.size(), &at), -1);
        }
        else
            ASSERT_EQ(Q9MapFileWrite(f, line.data(), line.size(), &at), 1);
        EXPECT_EQ(at, int64_t(whole.size()));
        if (c.followed)
        {
            const std::string next = Line(120, 61);
            ASSERT_EQ(Q9MapFileWrite(f, next.data(), next.size()), 1);
            errno = 0;
            EXPECT_EQ(Q9MapFileTakeBack(f, at), -1);
            EXPECT_EQ(errno, EINVAL);
            whole += line + next;
            EXPECT_EQ(TextOf(FileBytes(Path())), whole);
        }
        else
        {
            EXPECT_EQ(Q9MapFileTakeBack(f, at), 1);
            EXPECT_EQ(Q9MapFileWritten(f), int64_t(whole.size()));
            EXPECT_EQ(TextOf(FileBytes(Path())), whole);
            struct stat st = {};
            ASSERT_EQ(::stat(Path().c_str(), &st), 0);
            EXPECT_GE(Nanoseconds(st.st_mtim), Nanoseconds(from));
            EXPECT_LE(Nanoseconds(st.st_mtim), Nanoseconds(to));
            // Taken back once: again there is nothing to do.
            EXPECT_EQ(Q9MapFileTakeBack(f, at), 1);
        }
        for (int i = 0; i < 3; ++i)
        {
            const std::string next = Line(130 + 30 * i, 70 + i);
            ASSERT_EQ(Q9MapFileWrite(f, next.data(), next.size()), 1);
            whole += next;
        }
        EXPECT_EQ(TextOf(FileBytes(Path())), whole);
        ASSERT_EQ(std::fclose(f), 0);
        EXPECT_EQ(FileBytes(Path()), whole);
    }
    // Any other stream: nothing done.
    FILE* plain = std::tmpfile();
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(Q9MapFileTakeBack(plain, 0), 0);
    std::fclose(plain);
}

// A write that fails after a part of it was copied into the chunk mapped
// now (the next chunk cannot be reserved), on a file that cannot be cut:
// the part is zeroed in the mapping, so that the file's text ends at the
// last whole write, also when the process then dies with the file open.
TEST_F(Q9MapFileTest, APartCopiedIntoTheMappingIsZeroedWhenItsWriteFails)
{
    Q9MapFileChunkForTest(kPage);
    std::string whole;
    for (size_t i = 0; whole.size() < kPage - 60; ++i)
        whole += Line(whole.size() + 200 < kPage - 60 ? 100 : kPage - 60 - whole.size(), i);
    ASSERT_EQ(whole.size(), kPage - 60);
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        FILE* f = Q9MapFileOpen(Path().c_str());
        if (!f)
            ::_exit(3);
        if (Q9MapFileWrite(f, whole.data(), whole.size()) != 1)
            ::_exit(4);
        const std::string line = Line(200, 90);
        int result = 0;
        {
            q9test::CFileFaults faults(Path(), {{"allocate", ENOSPC}, {"write", ENOSPC}, {"truncate", EIO}});
            result = Q9MapFileWrite(f, line.data(), line.size());
        }
        ::_exit(result == -1 ? 0 : 5);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const std::string bytes = FileBytes(Path());
    // The file could not be cut: it holds the chunk, zeros after the text.
    EXPECT_EQ(bytes.size(), kPage);
    EXPECT_EQ(TextOf(bytes), whole);
}

} // namespace
