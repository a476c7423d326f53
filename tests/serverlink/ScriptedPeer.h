// A router of the test's own on a background thread, for replies the real
// router and its stand-in server never send: it speaks the wire protocol to
// one client at a time, accepts every login (answer 0, then the
// confirmation a test may replace) unless told to refuse them, resolves every service to kPeerAddress,
// confirms logouts, and answers each message through the test's responder.
//
//   ScriptedPeer peer;
//   peer.Respond([](const Q9MsgImpl& request, Q9MsgImpl& reply) {
//       reply.SetUInt32("Q9_Type", 106);
//       return true;                     // false: no reply at all
//   });
//   ... connect a client to peer.Port() ...
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/q9mq/Q9MQ.h"
#include "platform/q9mq/Q9MQWire.h"
#include "platform/q9mq/router/Q9MQStubServer.h"

namespace serverlink_test
{

inline const char kPeerAddress[] = "ROOT.PEER.tq4go_srv";

class ScriptedPeer
{
public:
    using Responder = std::function<bool(const Q9MsgImpl& request, Q9MsgImpl& reply)>;
    // The system messages sent after an accepted login (default: the
    // router's confirmation for loginId).
    using Confirmer = std::function<std::vector<Q9MsgImpl>(uint32_t loginId)>;

    static constexpr uint32_t kLoginId = 41;

    ScriptedPeer()
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int one = 1;
        ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        ::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        ::listen(m_listen, 4);
        m_thread = std::thread([this] { Run(); });
    }
    ~ScriptedPeer()
    {
        m_stop = true;
        m_thread.join();
        ::close(m_listen);
    }
    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;

    uint16_t Port() const { return m_port; }

    void Respond(Responder responder)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_responder = std::move(responder);
    }
    void Confirm(Confirmer confirmer)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_confirmer = std::move(confirmer);
    }
    // Every login is answered with this result (not 0: refused) and text; 0
    // (default) accepts them.
    void RefuseLogins(uint32_t result, std::string text)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_refusal = result;
        m_refusalText = std::move(text);
    }
    // Logouts are confirmed (default) or left unanswered.
    void ConfirmLogouts(bool confirm) { m_confirmLogouts = confirm; }
    int Logouts() const { return m_logouts; }
    // Messages of a Q9_Type received so far.
    int Received(uint32_t type)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_received[type];
    }
    // The last message of a Q9_Type received (empty when none).
    Q9MsgImpl LastReceived(uint32_t type)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_last[type];
    }

    // The router's confirmation of a login.
    static Q9MsgImpl SystemMessage(uint32_t state, uint32_t loginId)
    {
        Q9MsgImpl m;
        m.SetText(Q9MQ_FIELD_TO, "ROOT.tq4go.1");
        m.SetText(Q9MQ_FIELD_FROM, "ROOT");
        m.SetText(Q9MQ_FIELD_CATEGORY, Q9MQ_SYSTEM_CATEGORY);
        m.SetUInt32(Q9MQ_FIELD_TYPE, Q9MQ_SYSTEM_TYPE_ROUTER_STATE);
        m.SetUInt32(Q9MQ_FIELD_ROUTER_STATE, state);
        m.SetUInt32(Q9MQ_FIELD_LOGIN_ID, loginId);
        return m;
    }

private:
    void Run()
    {
        while (!m_stop)
        {
            pollfd p{m_listen, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            Serve(fd);
            ::close(fd);
        }
    }

    void Serve(int fd)
    {
        q9mq::FrameReader reader;
        while (!m_stop)
        {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            uint8_t* space = reader.Space(65536);
            const ssize_t n = ::recv(fd, space, 65536, 0);
            if (n <= 0)
                return;
            reader.Commit(static_cast<size_t>(n));
            const uint8_t* payload = nullptr;
            uint32_t size = 0;
            for (;;)
            {
                const auto r = reader.Next(payload, size);
                if (r == q9mq::FrameReader::Result::Malformed)
                    return;
                if (r == q9mq::FrameReader::Result::NeedMore)
                    break;
                if (!Handle(fd, payload, size))
                    return;
            }
        }
    }

    bool Handle(int fd, const uint8_t* payload, uint32_t size)
    {
        std::vector<uint8_t> out;
        if (payload[0] == static_cast<uint8_t>(q9mq::FrameKind::Message))
        {
            Q9MsgImpl request;
            if (!q9mq::DecodeMessage(payload, size, request))
                return false;
            uint32_t type = 0, msgId = 0;
            request.GetUInt32(Q9MQ_FIELD_TYPE, type);
            request.GetUInt32(Q9MQ_FIELD_MSG_ID, msgId);
            Responder responder;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                ++m_received[type];
                m_last[type] = request;
                responder = m_responder;
            }
            Q9MsgImpl reply;
            if (!responder || !responder(request, reply))
                return true;
            reply.SetUInt32(Q9MQ_FIELD_REPLY_TO, msgId);
            q9mq::EncodeMessage(out, reply);
            return Send(fd, out);
        }
        q9mq::ControlFrame f;
        if (!q9mq::DecodeControl(payload, size, f))
            return false;
        switch (f.kind)
        {
        case q9mq::FrameKind::Hello:
            return true;
        case q9mq::FrameKind::Login: {
            Confirmer confirmer;
            uint32_t refusal = 0;
            std::string refusalText;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                confirmer = m_confirmer;
                refusal = m_refusal;
                refusalText = m_refusalText;
            }
            if (refusal != 0)
            {
                q9mq::EncodeLoginAnswer(out, f.seq, refusal, 0, Q9MQ_STATUS_LOGGED_OUT, refusalText);
                return Send(fd, out);
            }
            q9mq::EncodeLoginAnswer(out, f.seq, 0, kLoginId, Q9MQ_STATUS_LOGIN_PENDING);
            const std::vector<Q9MsgImpl> messages =
                confirmer ? confirmer(kLoginId)
                          : std::vector<Q9MsgImpl>{SystemMessage(Q9MQ_STATUS_LOGGED_IN, kLoginId)};
            for (const Q9MsgImpl& m : messages)
                q9mq::EncodeMessage(out, m);
            return Send(fd, out);
        }
        case q9mq::FrameKind::Logout:
            ++m_logouts;
            if (!m_confirmLogouts)
                return true;
            q9mq::EncodeMessage(out, SystemMessage(Q9MQ_STATUS_LOGGED_OUT, kLoginId));
            return Send(fd, out);
        case q9mq::FrameKind::Resolve:
            q9mq::EncodeResolveAnswer(out, f.seq, 0, kPeerAddress);
            return Send(fd, out);
        default:
            return false;
        }
    }

    static bool Send(int fd, const std::vector<uint8_t>& bytes)
    {
        size_t done = 0;
        while (done < bytes.size())
        {
            const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }

    int m_listen = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_confirmLogouts{true};
    std::atomic<int> m_logouts{0};
    std::mutex m_mutex;
    Responder m_responder;
    Confirmer m_confirmer;
    uint32_t m_refusal = 0;
    std::string m_refusalText;
    std::map<uint32_t, int> m_received;
    std::map<uint32_t, Q9MsgImpl> m_last;
    std::thread m_thread;
};

// A reply of the type with a body (its NUL sent along unless told not to)
// and further fields set by `more`.
inline ScriptedPeer::Responder ReplyWith(uint32_t type, std::string body, bool withNul = true,
                                         std::function<void(Q9MsgImpl&)> more = nullptr)
{
    return [=](const Q9MsgImpl&, Q9MsgImpl& reply) {
        reply.SetUInt32("Q9_Type", type);
        reply.body.Assign(body.data(), body.size() + (withNul ? 1 : 0));
        if (more)
            more(reply);
        return true;
    };
}

// A packed reply: the text (with its NUL unless told not to) packed by
// LZO, with the sizes as given (the real ones when 0).
inline ScriptedPeer::Responder PackedReplyWith(uint32_t type, const std::string& text, bool withNul = true,
                                               uint32_t statedDecompressed = 0, uint32_t statedCompressed = 0)
{
    const size_t size = text.size() + (withNul ? 1 : 0);
    const std::vector<uint8_t> packed = q9mq::LzoPack(text.c_str(), size);
    return [=](const Q9MsgImpl&, Q9MsgImpl& reply) {
        reply.SetUInt32("Q9_Type", type);
        reply.SetUInt32("lzo_support", 1);
        reply.SetUInt32("lzo_decompressedSize", statedDecompressed ? statedDecompressed : static_cast<uint32_t>(size));
        reply.SetUInt32("lzo_compressedSize",
                        statedCompressed ? statedCompressed : static_cast<uint32_t>(packed.size()));
        reply.body.Assign(packed.data(), packed.size());
        return true;
    };
}

} // namespace serverlink_test
