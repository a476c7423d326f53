// The message-queue wire: what the client library and the router exchange
// over TCP, with the checks applied to every byte that arrives.
//
// A frame is a u32 payload length (little-endian, 1 to kMaxFrame) followed by
// the payload, whose first byte is the frame kind. Integers are u32
// little-endian; a string is a u32 length and its bytes (no NUL).
//
//   Hello          client->router  version (1), category
//   Login          client->router  seq, login text
//   LoginAnswer    router->client  seq, result, login id, router state, text
//                                  (why a login was refused; empty otherwise)
//   Logout         client->router  seq
//   Resolve        client->router  seq, service name
//   ResolveAnswer  router->client  seq, result, address
//   Message        both ways       field count; per field: type (u8: 1 text,
//                                  2 u32, 3 binary), name length (u8), name,
//                                  value length (u32), value; body length
//                                  (u32), body
//
// A text value ends with its only NUL; a u32 value has 4 bytes (machine order,
// little-endian here). Names of one message are distinct. Any frame that
// breaks these rules, has bytes left over or is of a kind the receiver does
// not take is malformed, and the receiver drops the link.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace q9mq
{

constexpr uint32_t kMaxFrame = 64u << 20;  // payload bytes of one frame
constexpr uint32_t kMaxControlText = 4096; // category, login text, service name, address
constexpr uint32_t kMaxFields = 1024;      // fields of one message
constexpr uint32_t kProtocolVersion = 1;
constexpr size_t kValuePad = 16; // zero bytes after every value and body

enum class FrameKind : uint8_t
{
    Hello = 1,
    Login = 2,
    LoginAnswer = 3,
    Logout = 4,
    Resolve = 5,
    ResolveAnswer = 6,
    Message = 7,
};

enum class FieldType : uint8_t
{
    Text = 1,
    UInt32 = 2,
    Binary = 3,
};

// Bytes with kValuePad zero bytes behind them.
class PaddedBytes
{
public:
    PaddedBytes() : m_bytes(kValuePad, 0) {}
    void Assign(const void* data, size_t size);
    const uint8_t* Data() const { return m_bytes.data(); }
    size_t Size() const { return m_bytes.size() - kValuePad; }
    std::string_view View() const { return {reinterpret_cast<const char*>(Data()), Size()}; }

private:
    std::vector<uint8_t> m_bytes;
};

struct Field
{
    std::string name;
    FieldType type = FieldType::Binary;
    PaddedBytes value;
};

} // namespace q9mq

// A message: named fields in the order first set, and a body.
struct Q9MsgImpl
{
    std::vector<q9mq::Field> fields;
    q9mq::PaddedBytes body;

    const q9mq::Field* Find(std::string_view name) const;
    // 0, 2 (bad name), Q9MQ_E_TOO_LARGE; replaces an existing field in place.
    uint32_t Set(std::string_view name, q9mq::FieldType type, const void* data, size_t size);
    uint32_t SetText(std::string_view name, std::string_view text);
    uint32_t SetUInt32(std::string_view name, uint32_t value);
    // A u32 field's value, or false.
    bool GetUInt32(std::string_view name, uint32_t& value) const;
    // A text field's value without its NUL, or false.
    bool GetText(std::string_view name, std::string& value) const;
};

namespace q9mq
{

// A valid field name: 1 to 255 bytes, no NUL.
bool ValidFieldName(std::string_view name);

// Appends one frame (length prefix included) to out. The Encode... functions
// return false, leaving out as it was, when the frame would exceed kMaxFrame.
bool EncodeHello(std::vector<uint8_t>& out, std::string_view category);
bool EncodeLogin(std::vector<uint8_t>& out, uint32_t seq, std::string_view text);
bool EncodeLoginAnswer(std::vector<uint8_t>& out, uint32_t seq, uint32_t result, uint32_t loginId, uint32_t state,
                       std::string_view text = "");
bool EncodeLogout(std::vector<uint8_t>& out, uint32_t seq);
bool EncodeResolve(std::vector<uint8_t>& out, uint32_t seq, std::string_view service);
bool EncodeResolveAnswer(std::vector<uint8_t>& out, uint32_t seq, uint32_t result, std::string_view address);
bool EncodeMessage(std::vector<uint8_t>& out, const Q9MsgImpl& msg);
// Payload size of the message's frame.
uint64_t MessageFrameSize(const Q9MsgImpl& msg);

// A decoded control frame (every kind but Message).
struct ControlFrame
{
    FrameKind kind = FrameKind::Hello;
    uint32_t version = 0;
    uint32_t seq = 0;
    uint32_t result = 0;
    uint32_t loginId = 0;
    uint32_t state = 0;
    std::string text; // category, login text, service, address or why a login was refused
};

// Decodes a payload (kind byte included); false when malformed.
bool DecodeControl(const uint8_t* payload, size_t size, ControlFrame& out);
bool DecodeMessage(const uint8_t* payload, size_t size, Q9MsgImpl& out);

// Cuts a byte stream into frames. The frame's payload stays valid until the
// next call of Feed, Space/Commit or Reset.
class FrameReader
{
public:
    enum class Result
    {
        Frame,
        NeedMore,
        Malformed, // a length of 0 or above kMaxFrame; stays so until Reset
    };

    void Feed(const uint8_t* data, size_t size);
    // Room for up to `want` bytes to read into directly, then Commit(n).
    uint8_t* Space(size_t want);
    void Commit(size_t n);
    Result Next(const uint8_t*& payload, uint32_t& size);
    void Reset();
    // Bytes held, for tests.
    size_t Buffered() const { return m_end - m_start; }

private:
    void Compact();

    std::vector<uint8_t> m_buf;
    size_t m_start = 0;
    size_t m_end = 0;
    bool m_malformed = false;
};

} // namespace q9mq
