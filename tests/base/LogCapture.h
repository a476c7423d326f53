// Test helpers: a capture of the lines the program's own log writes (and
// temporary files, from tests/support/TempFile.h).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/Ini.h"
#include "base/Log.h"
#include "platform/q9sys/Q9Ini.h"
#include "platform/q9sys/Q9Log.h"
#include "tests/support/TempFile.h"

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
