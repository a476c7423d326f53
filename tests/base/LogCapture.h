// Test helpers: temporary files and a capture of the lines the program's
// own log writes.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/Ini.h"
#include "base/Log.h"
#include "platform/q9sys/Q9Ini.h"
#include "platform/q9sys/Q9Log.h"

// A file with the given content, removed at the end of the scope.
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

struct LoggedLine
{
    uint32_t level;
    std::string category;
    std::string text;
};

// Opens the program's own log without a file and records what it writes;
// the logs and the log service's test state are reset before and after.
class LogCapture
{
public:
    explicit LogCapture(int threshold = 0) : ini_("level=" + std::to_string(threshold) + "\n")
    {
        tq4base::DestroyLogs();
        Q9LogTestReset();
        tq4base::CQ9Ini ini;
        ini.Open(ini_.path());
        tq4base::GetLog()->Open(ini, "");
        Q9LogTestSetSink(&LogCapture::Sink, this);
    }
    ~LogCapture()
    {
        Q9LogTestReset();
        tq4base::DestroyLogs();
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LoggedLine> lines;
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> t;
        for (const auto& l : lines)
            t.push_back(l.text);
        return t;
    }

private:
    static void Sink(void* ctx, Q9LogImpl*, uint32_t level, const char* category, const char* text)
    {
        static_cast<LogCapture*>(ctx)->lines.push_back({level, category, text});
    }
    TempFile ini_;
};
