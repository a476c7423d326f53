// A temporary file with a given content, removed at the end of the scope,
// and a file's bytes read back.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

class TempFile
{
public:
    explicit TempFile(const std::string& content, const char* suffix = ".ini")
    {
        std::string templ = ::testing::TempDir() + "q9test_XXXXXX" + suffix;
        std::vector<char> buf(templ.begin(), templ.end());
        buf.push_back(0);
        int fd = mkstemps(buf.data(), static_cast<int>(std::string(suffix).size()));
        EXPECT_GE(fd, 0);
        path_ = buf.data();
        if (fd >= 0)
        {
            EXPECT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
            close(fd);
        }
    }
    ~TempFile() { std::remove(path_.c_str()); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// A file's bytes; "<missing>" when it cannot be opened.
inline std::string FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return "<missing>";
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The bytes before a tail of zero bytes (what a journal's writer leaves
// after its text).
inline std::string TextOf(const std::string& bytes)
{
    return bytes.substr(0, bytes.find_last_not_of('\0') + 1);
}
