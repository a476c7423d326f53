// The mapped file writer's memory: only the chunk being written is mapped,
// whatever the file's length, and the bytes are the same as ever.
#include "platform/q9sys/Q9MapFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/TempFile.h"

namespace
{

const size_t kPage = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
constexpr size_t kDefaultChunk = size_t(1) << 20;

std::string FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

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
                ASSERT_TRUE(Q9MapFileWrite(f, line.data(), line.size()));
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

TEST_F(Q9MapFileTest, AReservationRefusedWithinARunKeepsItsFirstPart)
{
    // The run crosses into a chunk that the disk refuses: the part that fit
    // stays in the mapping, the rest is written with write(), in order.
    Q9MapFileChunkForTest(kPage);
    FILE* f = Q9MapFileOpen(Path().c_str());
    ASSERT_NE(f, nullptr);
    const std::string first = Line(kPage - 100, 1);
    const std::string across = Line(3 * kPage, 2);
    const std::string after = Line(300, 3);
    ASSERT_TRUE(Q9MapFileWrite(f, first.data(), first.size()));
    Q9MapFileFailForTest(1);
    ASSERT_TRUE(Q9MapFileWrite(f, across.data(), across.size()));
    Q9MapFileFailForTest(0);
    // Written through from there on: no zero tail.
    EXPECT_EQ(FileBytes(Path()), first + across);
    ASSERT_TRUE(Q9MapFileWrite(f, after.data(), after.size()));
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

} // namespace
