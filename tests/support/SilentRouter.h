// A router that hangs, for tests of the waits of the server link.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

// A loopback port whose listener takes connections (the system completes
// them) and never reads or answers: a router that hangs.
class SilentRouter
{
public:
    SilentRouter()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        EXPECT_EQ(::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        EXPECT_EQ(::getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
        EXPECT_EQ(::listen(m_fd, 8), 0);
        m_port = ntohs(addr.sin_port);
    }
    ~SilentRouter() { ::close(m_fd); }
    SilentRouter(const SilentRouter&) = delete;
    SilentRouter& operator=(const SilentRouter&) = delete;

    uint16_t Port() const { return m_port; }

private:
    int m_fd = -1;
    uint16_t m_port = 0;
};
