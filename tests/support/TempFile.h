// A temporary file with a given content, removed at the end of the scope.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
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
