// A router with the stand-in server on a background thread of the test, one
// started platform and one connection, and helpers to read messages through
// the library's own calls.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/q9mq/Q9MQ.h"
#include "platform/q9mq/router/Q9MQRouter.h"

struct MsgFree
{
    void operator()(Q9MsgImpl* m) const { Q9MsgFreeMessage(m); }
};
using Msg = std::unique_ptr<Q9MsgImpl, MsgFree>;

inline Msg NewMsg()
{
    Q9MsgImpl* m = nullptr;
    EXPECT_EQ(Q9MsgCreateMessage(&m), 0u);
    return Msg(m);
}

// A u32 field, or the read's result + 0x100000000 when it failed.
inline uint64_t U32(Q9MsgImpl* m, const char* name)
{
    uint32_t v = 0;
    const uint32_t r = Q9MsgCopyFieldUINT32(m, name, &v);
    return r == 0 ? v : (uint64_t{1} << 32) + r;
}

// A text field without its NUL, or "<missing>".
inline std::string Text(Q9MsgImpl* m, const char* name)
{
    const void* p = nullptr;
    uint64_t size = 0;
    if (Q9MsgGetBinaryField(m, name, &p, &size) != 0 || size == 0)
        return "<missing>";
    return std::string(static_cast<const char*>(p), size - 1);
}

inline std::string Body(Q9MsgImpl* m)
{
    const void* p = nullptr;
    uint64_t size = 0;
    EXPECT_EQ(Q9MsgGetBody(m, &p, &size), 0u);
    return std::string(static_cast<const char*>(p), size);
}

// The confirmation test of the server link: category "Q9_System" with its NUL
// in the first 10 bytes, type 1 and router state 0x40000 read with size 4,
// and the login id.
inline bool IsConfirmation(Q9MsgImpl* m, uint32_t loginId)
{
    const void* p = nullptr;
    if (Q9MsgGetBinaryField(m, "Q9_Category", &p, nullptr) != 0 || std::memcmp(p, "Q9_System", 10) != 0)
        return false;
    uint64_t size = 4;
    if (Q9MsgGetBinaryField(m, "Q9_Type", &p, &size) != 0 || *static_cast<const uint32_t*>(p) != 1)
        return false;
    size = 4;
    if (Q9MsgGetBinaryField(m, "Q9_RouterState", &p, &size) != 0 || *static_cast<const uint32_t*>(p) != 0x40000)
        return false;
    uint32_t id = 0;
    return Q9MsgCopyFieldUINT32(m, "Q9_LoginId", &id) == 0 && id == loginId;
}

inline const char kUser[] = "trader";
inline const char kPassword[] = "s3cret-pw";
inline const char kLoginText[] = "USERNAME=trader;PASSWORD=s3cret-pw";

class MQTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Q9MQStartup();
        router.SetUsers({{kUser, kPassword}, {"other", "pw-of-other"}});
        router.SetLog([this](const std::string& line) {
            std::lock_guard<std::mutex> lock(logMutex);
            logLines.push_back(line);
        });
        ASSERT_EQ(router.Start(), "");
        ASSERT_NE(router.Port(), 0);
        ASSERT_EQ(Q9MQCreateConnection(&conn), 0u);
    }

    void TearDown() override
    {
        Q9MQFreeConnection(conn);
        router.Stop();
        Q9MQCleanup();
    }

    uint32_t Connect(uint32_t timeoutMs = 2000)
    {
        return Q9MQConnect(conn, "tq4go", router.Port(), timeoutMs, 0, 0, 0);
    }

    uint32_t Status()
    {
        uint32_t s = 0xDEAD;
        EXPECT_EQ(Q9MQGetStatus(conn, &s), 0u);
        return s;
    }

    Msg Next(uint32_t waitMs, uint32_t* result = nullptr)
    {
        Q9MsgImpl* m = nullptr;
        const uint32_t r = Q9MQGetMsg(conn, &m, waitMs);
        if (result != nullptr)
            *result = r;
        return Msg(m);
    }

    // Connects, logs in and reads the confirmation; returns the login id.
    uint32_t LogIn()
    {
        EXPECT_EQ(Connect(), 0u);
        uint32_t id = 0;
        EXPECT_EQ(Q9MQLogin(conn, kLoginText, &id), 0u);
        Msg m = Next(2000);
        EXPECT_TRUE(m && IsConfirmation(m.get(), id));
        return id;
    }

    // A request of the server link: the fields it sets, in its order.
    Msg Request(uint32_t type, const char* to = "ROOT.tq4go_srv")
    {
        Msg m = NewMsg();
        EXPECT_EQ(Q9MsgSetFieldStr(m.get(), "Q9_To", to), 0u);
        EXPECT_EQ(Q9MsgSetFieldStr(m.get(), "Q9_From", "tq4go"), 0u);
        EXPECT_EQ(Q9MsgSetFieldStr(m.get(), "Q9_Category", "tq4go"), 0u);
        EXPECT_EQ(Q9MsgSetFieldUINT32(m.get(), "Q9_Type", type), 0u);
        return m;
    }

    // Sends and returns the reply (null when none came).
    Msg Send(Q9MsgImpl* m, uint32_t timeoutMs = 2000, uint32_t expectResult = 0)
    {
        Q9MsgImpl* reply = nullptr;
        EXPECT_EQ(Q9MQSendMsg(conn, m, &reply, timeoutMs), expectResult);
        return Msg(reply);
    }

    // Waits until the status shows the bits (the router works on its own thread).
    bool WaitForStatus(uint32_t bits, int ms = 2000)
    {
        for (int i = 0; i < ms / 10; ++i)
        {
            if ((Status() & bits) == bits)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    std::vector<std::string> Log()
    {
        std::lock_guard<std::mutex> lock(logMutex);
        return logLines;
    }

    q9mq::Router router;
    Q9MQConnImpl* conn = nullptr;
    std::mutex logMutex;
    std::vector<std::string> logLines;
};
