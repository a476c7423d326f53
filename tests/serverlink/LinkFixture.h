// Test fixture of the server link: a dispatcher on in-memory storage (the
// dispatcher tests' book fixture), the router with its stand-in server on a
// background thread, a registry file of the test's own, and one client.
//
//   class MyTest : public serverlink_test::LinkTest {};
//   TEST_F(MyTest, Something)
//   {
//       Open();          // router started, dispatcher created, client logged in
//       ...
//   }
//
// The client's keep-alive timer belongs to the test's thread: tests move the
// virtual clock and pump that thread's messages to make it tick.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "dispatcher/GoDispHolder.h"
#include "platform/q9mq/Q9MQ.h"
#include "platform/q9mq/router/Q9MQRouter.h"
#include "platform/win32/Win32Messages.h"
#include "platform/win32/Win32Time.h"
#include "serverlink/GoMQClient.h"
#include "tests/dispatcher/BookFixture.h"

namespace serverlink_test
{

inline const char kUser[] = "trader";
inline const char kPassword[] = "Pw-7719-not-for-logs";

// Milliseconds since start, for the bounded waits.
class Stopwatch
{
public:
    Stopwatch() : m_start(std::chrono::steady_clock::now()) {}
    int64_t Ms() const
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_start)
            .count();
    }

private:
    std::chrono::steady_clock::time_point m_start;
};

class LinkTest : public dispatcher_test::BookTest
{
protected:
    void SetUp() override
    {
        BookTest::SetUp();
        Q9ResetThreadMessages();
        Q9UseRealClock();
        registryPath = dir.File("registry");
        setenv("Q9_REGISTRY", registryPath.c_str(), 1);
        router.SetUsers({{kUser, kPassword}});
        router.SetLog([this](const std::string& line) {
            std::lock_guard<std::mutex> lock(routerLogMutex);
            routerLog.push_back(line);
        });
        client = std::make_unique<CGoMQClient>();
    }

    void TearDown() override
    {
        // The client goes before the dispatcher its holder pointer names.
        client.reset();
        router.Stop();
        Q9ResetThreadMessages();
        Q9UseRealClock();
        BookTest::TearDown();
        unsetenv("Q9_REGISTRY");
    }

    // [mq] of the ini file.
    static std::string MqSection(uint16_t port, uint32_t timeoutMs)
    {
        return "[mq]\nport=" + std::to_string(port) + "\ntimeout=" + std::to_string(timeoutMs) + "\n";
    }

    void StartRouter(const q9mq::RouterOptions& options = q9mq::RouterOptions())
    {
        router.SetOptions(options);
        ASSERT_EQ(router.Start(), "");
    }

    // The dispatcher from an ini file whose [mq] names the port.
    void CreateFor(uint16_t port, uint32_t timeoutMs = 2000) { Create("", MqSection(port, timeoutMs)); }

    // Startup on the test's ini file and Connect; the test stops when either
    // fails.
    void StartAndConnect()
    {
        ASSERT_TRUE(client->Startup(iniPath.c_str(), &holder)) << client->m_lastError;
        ASSERT_TRUE(client->Connect()) << client->m_lastError;
    }

    // Router (with the options), dispatcher, Startup, Connect and Login.
    void Open(const q9mq::RouterOptions& options = q9mq::RouterOptions(), uint32_t timeoutMs = 2000)
    {
        StartRouter(options);
        CreateFor(router.Port(), timeoutMs);
        StartAndConnect();
        ASSERT_TRUE(client->Login(kUser, kPassword)) << client->m_lastError;
    }

    void SetOptions(const q9mq::RouterOptions& options) { router.SetOptions(options); }

    std::vector<std::string> RouterLog()
    {
        std::lock_guard<std::mutex> lock(routerLogMutex);
        return routerLog;
    }
    bool RouterLogged(const std::string& part)
    {
        for (const std::string& line : RouterLog())
            if (line.find(part) != std::string::npos)
                return true;
        return false;
    }
    // Whether the program's own log wrote a line holding the text, at any
    // level.
    bool OwnLogged(const std::string& part) const
    {
        for (const std::string& line : OwnLogTexts())
            if (line.find(part) != std::string::npos)
                return true;
        return false;
    }
    // Every text the system wrote or keeps: own and default log lines, the
    // router's lines, both last errors.
    std::string EverythingWritten()
    {
        std::string all;
        for (const dispatcher_test::LoggedLine& l : logged)
            all += l.text + "\n";
        for (const std::string& line : RouterLog())
            all += line + "\n";
        all += holder.m_lastError + "\n";
        if (client)
            all += client->m_lastError + "\n";
        return all;
    }

    // Row counts of the four instrument tables.
    std::vector<uint64_t> InstrumentRows()
    {
        return {Rows(TBL_BASECONTRACT), Rows(TBL_FUTURES), Rows(TBL_VIRTFUTURES), Rows(TBL_OPTION)};
    }

    // Moves the virtual clock and dispatches what came due.
    int Tick(uint64_t ms)
    {
        Q9AdvanceVirtualClock(ms);
        return PumpMessages(0);
    }

    std::string registryPath;
    q9mq::Router router;
    std::mutex routerLogMutex;
    std::vector<std::string> routerLog;
    std::unique_ptr<CGoMQClient> client;
};

} // namespace serverlink_test
