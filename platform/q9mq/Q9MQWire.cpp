// Frames and messages of the message-queue wire (see Q9MQWire.h).
#include "platform/q9mq/Q9MQWire.h"

#include <cstring>

#include "platform/q9mq/Q9MQ.h"
#include "platform/q9sys/Q9Err.h"

namespace q9mq
{

void PaddedBytes::Assign(const void* data, size_t size)
{
    // The stored buffer is the value followed by kValuePad zero bytes; memcpy is skipped for an
    // empty value, so a null data pointer with zero size never reaches it.
    m_bytes.assign(size + kValuePad, 0);
    if (size != 0)
        std::memcpy(m_bytes.data(), data, size);
}

bool ValidFieldName(std::string_view name)
{
    // The 255-byte cap lets EncodeMessage write the name length as a single byte; a name with an
    // embedded NUL is refused.
    return !name.empty() && name.size() <= 255 && name.find('\0') == std::string_view::npos;
}

namespace
{

void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    // Little-endian: 0x01020304 goes out as 04 03 02 01, the order Reader::U32 and
    // FrameReader::Next read back.
    const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                          static_cast<uint8_t>(v >> 24)};
    out.insert(out.end(), b, b + 4);
}

void PutBytes(std::vector<uint8_t>& out, const void* data, size_t size)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    out.insert(out.end(), p, p + size);
}

void PutStr(std::vector<uint8_t>& out, std::string_view s)
{
    PutU32(out, static_cast<uint32_t>(s.size()));
    PutBytes(out, s.data(), s.size());
}

// Starts a frame: a length placeholder and the kind byte. Returns where the
// frame starts.
size_t Begin(std::vector<uint8_t>& out, FrameKind kind)
{
    const size_t start = out.size();
    // The zero length is patched by End once the payload has been written.
    PutU32(out, 0);
    out.push_back(static_cast<uint8_t>(kind));
    return start;
}

// Patches the length; a frame above the limit is taken back.
bool End(std::vector<uint8_t>& out, size_t start)
{
    // The length counts the kind byte and everything after it, but not the four length bytes; a
    // logout frame has a payload of 1 + 4 = 5 and takes 9 bytes in all.
    const size_t payload = out.size() - start - 4;
    if (payload > kMaxFrame)
    {
        // Trimming back to start drops only this frame and leaves anything already in out
        // untouched.
        out.resize(start);
        return false;
    }
    const uint32_t n = static_cast<uint32_t>(payload);
    out[start] = static_cast<uint8_t>(n);
    out[start + 1] = static_cast<uint8_t>(n >> 8);
    out[start + 2] = static_cast<uint8_t>(n >> 16);
    out[start + 3] = static_cast<uint8_t>(n >> 24);
    return true;
}

bool ControlTextFits(std::string_view s)
{
    // Encoders check this before Begin, so a refused text leaves out unchanged; Reader::Str
    // applies the same limit when decoding.
    return s.size() <= kMaxControlText;
}

// Bounds-checked reading of a payload.
class Reader
{
public:
    // Each read checks the bytes left before it advances, so a failed read consumes nothing and no
    // read goes past n.
    Reader(const uint8_t* p, size_t n) : m_p(p), m_n(n) {}
    bool U8(uint8_t& v)
    {
        if (m_n < 1)
            return false;
        v = *m_p;
        Skip(1);
        return true;
    }
    bool U32(uint32_t& v)
    {
        if (m_n < 4)
            return false;
        v = static_cast<uint32_t>(m_p[0]) | static_cast<uint32_t>(m_p[1]) << 8 | static_cast<uint32_t>(m_p[2]) << 16 |
            static_cast<uint32_t>(m_p[3]) << 24;
        Skip(4);
        return true;
    }
    bool Bytes(size_t size, const uint8_t*& p)
    {
        if (m_n < size)
            return false;
        p = m_p;
        Skip(size);
        return true;
    }
    // A control string: at most kMaxControlText bytes, no NUL.
    bool Str(std::string& s)
    {
        uint32_t len = 0;
        const uint8_t* p = nullptr;
        // The length is checked against the limit before Bytes, so a huge declared length fails
        // without touching the data.
        if (!U32(len) || len > kMaxControlText || !Bytes(len, p))
            return false;
        // A NUL inside the text makes the frame invalid.
        if (std::memchr(p, 0, len) != nullptr)
            return false;
        s.assign(reinterpret_cast<const char*>(p), len);
        return true;
    }
    bool AtEnd() const { return m_n == 0; }

private:
    void Skip(size_t k)
    {
        m_p += k;
        m_n -= k;
    }
    const uint8_t* m_p;
    size_t m_n;
};

} // namespace

bool EncodeHello(std::vector<uint8_t>& out, std::string_view category)
{
    if (!ControlTextFits(category))
        return false;
    const size_t start = Begin(out, FrameKind::Hello);
    PutU32(out, kProtocolVersion);
    PutStr(out, category);
    return End(out, start);
}

bool EncodeLogin(std::vector<uint8_t>& out, uint32_t seq, std::string_view text)
{
    if (!ControlTextFits(text))
        return false;
    const size_t start = Begin(out, FrameKind::Login);
    PutU32(out, seq);
    PutStr(out, text);
    return End(out, start);
}

bool EncodeLoginAnswer(std::vector<uint8_t>& out, uint32_t seq, uint32_t result, uint32_t loginId, uint32_t state,
                       std::string_view text)
{
    if (!ControlTextFits(text))
        return false;
    const size_t start = Begin(out, FrameKind::LoginAnswer);
    // The order seq, result, login id, state, text must match the LoginAnswer case of
    // DecodeControl.
    PutU32(out, seq);
    PutU32(out, result);
    PutU32(out, loginId);
    PutU32(out, state);
    PutStr(out, text);
    return End(out, start);
}

bool EncodeLogout(std::vector<uint8_t>& out, uint32_t seq)
{
    const size_t start = Begin(out, FrameKind::Logout);
    PutU32(out, seq);
    return End(out, start);
}

bool EncodeResolve(std::vector<uint8_t>& out, uint32_t seq, std::string_view service)
{
    if (!ControlTextFits(service))
        return false;
    const size_t start = Begin(out, FrameKind::Resolve);
    PutU32(out, seq);
    PutStr(out, service);
    return End(out, start);
}

bool EncodeResolveAnswer(std::vector<uint8_t>& out, uint32_t seq, uint32_t result, std::string_view address)
{
    if (!ControlTextFits(address))
        return false;
    const size_t start = Begin(out, FrameKind::ResolveAnswer);
    PutU32(out, seq);
    PutU32(out, result);
    PutStr(out, address);
    return End(out, start);
}

uint64_t MessageFrameSize(const Q9MsgImpl& msg)
{
    // Counts the payload without the length prefix: kind 1, field count 4 and body length 4 plus
    // the body, then for each field type 1, name length 1, the name, value length 4 and the value.
    // One UInt32 field named id with no body gives 9 + 12 = 21.
    uint64_t n = 1 + 4 + 4 + msg.body.Size();
    for (const Field& f : msg.fields)
        n += 1 + 1 + f.name.size() + 4 + f.value.Size();
    return n;
}

bool EncodeMessage(std::vector<uint8_t>& out, const Q9MsgImpl& msg)
{
    if (MessageFrameSize(msg) > kMaxFrame)
        return false;
    // The extra 4 reserves room for the length prefix, so the frame is built without reallocating.
    out.reserve(out.size() + 4 + MessageFrameSize(msg));
    const size_t start = Begin(out, FrameKind::Message);
    PutU32(out, static_cast<uint32_t>(msg.fields.size()));
    for (const Field& f : msg.fields)
    {
        out.push_back(static_cast<uint8_t>(f.type));
        // ValidFieldName, which Set and DecodeMessage both apply, keeps names at or below 255
        // bytes, so the cast keeps the whole length.
        out.push_back(static_cast<uint8_t>(f.name.size()));
        PutBytes(out, f.name.data(), f.name.size());
        PutU32(out, static_cast<uint32_t>(f.value.Size()));
        PutBytes(out, f.value.Data(), f.value.Size());
    }
    PutU32(out, static_cast<uint32_t>(msg.body.Size()));
    PutBytes(out, msg.body.Data(), msg.body.Size());
    return End(out, start);
}

bool DecodeControl(const uint8_t* payload, size_t size, ControlFrame& out)
{
    Reader r(payload, size);
    uint8_t kind = 0;
    if (!r.U8(kind))
        return false;
    // Cleared once the kind byte is read, so fields from an earlier decode cannot leak into this
    // result.
    out = ControlFrame();
    out.kind = static_cast<FrameKind>(kind);
    bool ok = false;
    switch (out.kind)
    {
    case FrameKind::Hello:
        ok = r.U32(out.version) && r.Str(out.text);
        break;
    case FrameKind::Login:
    case FrameKind::Resolve:
        ok = r.U32(out.seq) && r.Str(out.text);
        break;
    case FrameKind::LoginAnswer:
        ok = r.U32(out.seq) && r.U32(out.result) && r.U32(out.loginId) && r.U32(out.state) && r.Str(out.text);
        break;
    case FrameKind::Logout:
        ok = r.U32(out.seq);
        break;
    case FrameKind::ResolveAnswer:
        ok = r.U32(out.seq) && r.U32(out.result) && r.Str(out.text);
        break;
    // Message frames and unknown kinds are not control frames and fail here.
    default:
        return false;
    }
    return ok && r.AtEnd();
}

bool DecodeMessage(const uint8_t* payload, size_t size, Q9MsgImpl& out)
{
    Reader r(payload, size);
    uint8_t kind = 0;
    uint32_t count = 0;
    // The field count is held to kMaxFields before the reserve, so a count read from the wire
    // cannot force a huge allocation.
    if (!r.U8(kind) || kind != static_cast<uint8_t>(FrameKind::Message) || !r.U32(count) || count > kMaxFields)
        return false;
    // A failure part-way leaves out with the fields decoded so far; HandleFrame then discards the
    // whole message.
    out.fields.clear();
    out.fields.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        uint8_t type = 0, nameLen = 0;
        uint32_t valueLen = 0;
        const uint8_t* name = nullptr;
        const uint8_t* value = nullptr;
        if (!r.U8(type) || !r.U8(nameLen) || !r.Bytes(nameLen, name) || !r.U32(valueLen) || !r.Bytes(valueLen, value))
            return false;
        const std::string_view nm(reinterpret_cast<const char*>(name), nameLen);
        // Find scans the fields decoded so far, so a repeated name is refused.
        if (!ValidFieldName(nm) || out.Find(nm) != nullptr)
            return false;
        switch (static_cast<FieldType>(type))
        {
        // memchr finds the first NUL. For "ab\0" (length 3) it sits at offset 2, the last byte, so
        // the value passes, while "a\0b\0" fails. An empty value is refused first, so value +
        // valueLen - 1 is never formed.
        case FieldType::Text:
            // One NUL, the last byte.
            if (valueLen == 0 || std::memchr(value, 0, valueLen) != value + valueLen - 1)
                return false;
            break;
        case FieldType::UInt32:
            if (valueLen != 4)
                return false;
            break;
        case FieldType::Binary:
            break;
        default:
            return false;
        }
        Field& f = out.fields.emplace_back();
        f.name.assign(nm);
        f.type = static_cast<FieldType>(type);
        f.value.Assign(value, valueLen);
    }
    uint32_t bodyLen = 0;
    const uint8_t* body = nullptr;
    // The body must end the payload exactly; any byte after it fails the decode.
    if (!r.U32(bodyLen) || !r.Bytes(bodyLen, body) || !r.AtEnd())
        return false;
    out.body.Assign(body, bodyLen);
    return true;
}

void FrameReader::Compact()
{
    // Moves the unread bytes [m_start, m_end) to the front; when everything has been consumed,
    // only the indices are reset and nothing is copied.
    if (m_start == 0)
        return;
    if (m_start == m_end)
    {
        m_start = m_end = 0;
        return;
    }
    std::memmove(m_buf.data(), m_buf.data() + m_start, m_end - m_start);
    m_end -= m_start;
    m_start = 0;
}

uint8_t* FrameReader::Space(size_t want)
{
    // Compacting moves bytes, so payload pointers returned by Next become invalid after Space or
    // Feed; frames must be handled before more data is read in.
    Compact();
    if (m_buf.size() < m_end + want)
        m_buf.resize(m_end + want);
    return m_buf.data() + m_end;
}

void FrameReader::Commit(size_t n)
{
    // n must not exceed the want passed to the preceding Space; nothing here checks it.
    m_end += n;
}

void FrameReader::Feed(const uint8_t* data, size_t size)
{
    if (size == 0)
        return;
    std::memcpy(Space(size), data, size);
    Commit(size);
}

FrameReader::Result FrameReader::Next(const uint8_t*& payload, uint32_t& size)
{
    // Once set, the malformed flag makes every call fail until Reset.
    if (m_malformed)
        return Result::Malformed;
    const size_t have = m_end - m_start;
    if (have < 4)
        return Result::NeedMore;
    const uint8_t* p = m_buf.data() + m_start;
    const uint32_t len = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
    // A zero length cannot hold even the kind byte, and anything above kMaxFrame is refused before
    // it is buffered.
    if (len == 0 || len > kMaxFrame)
    {
        m_malformed = true;
        return Result::Malformed;
    }
    // Subtracting from have avoids overflowing 4 + len; with 10 bytes held and len 8, 6 < 8, so
    // the reader waits for more.
    if (have - 4 < len)
        return Result::NeedMore;
    payload = p + 4;
    size = len;
    m_start += 4 + static_cast<size_t>(len);
    return Result::Frame;
}

void FrameReader::Reset()
{
    // Swapping with an empty vector gives back the buffer's memory, which clear would keep.
    std::vector<uint8_t>().swap(m_buf);
    m_start = m_end = 0;
    m_malformed = false;
}

} // namespace q9mq

// Linear search that returns the first match; Set and DecodeMessage keep names unique.
const q9mq::Field* Q9MsgImpl::Find(std::string_view name) const
{
    for (const q9mq::Field& f : fields)
    {
        if (f.name == name)
            return &f;
    }
    return nullptr;
}

uint32_t Q9MsgImpl::Set(std::string_view name, q9mq::FieldType type, const void* data, size_t size)
{
    if (!q9mq::ValidFieldName(name))
        return Q9ERR_INVALID_ARG;
    if (size > q9mq::kMaxFrame)
        return Q9MQ_E_TOO_LARGE;
    // Find is const, so its result is cast back to change a field this object owns.
    q9mq::Field* f = const_cast<q9mq::Field*>(Find(name));
    // A new name is appended; an existing one keeps its place and may change type. The field limit
    // applies only to new names.
    if (f == nullptr)
    {
        if (fields.size() >= q9mq::kMaxFields)
            return Q9MQ_E_TOO_LARGE;
        f = &fields.emplace_back();
        f->name.assign(name);
    }
    f->type = type;
    f->value.Assign(data, size);
    return 0;
}

uint32_t Q9MsgImpl::SetText(std::string_view name, std::string_view text)
{
    if (text.find('\0') != std::string_view::npos)
        return Q9ERR_INVALID_ARG;
    std::string withNul(text);
    // The stored value includes the NUL, so its size is the text length plus one, which matches
    // the Text rule DecodeMessage enforces.
    return Set(name, q9mq::FieldType::Text, withNul.c_str(), withNul.size() + 1);
}

uint32_t Q9MsgImpl::SetUInt32(std::string_view name, uint32_t value)
{
    return Set(name, q9mq::FieldType::UInt32, &value, sizeof value);
}

bool Q9MsgImpl::GetUInt32(std::string_view name, uint32_t& value) const
{
    const q9mq::Field* f = Find(name);
    // A missing field or a field of another type leaves value untouched.
    if (f == nullptr || f->type != q9mq::FieldType::UInt32)
        return false;
    std::memcpy(&value, f->value.Data(), sizeof value);
    return true;
}

bool Q9MsgImpl::GetText(std::string_view name, std::string& value) const
{
    const q9mq::Field* f = Find(name);
    if (f == nullptr || f->type != q9mq::FieldType::Text)
        return false;
    // Dropping the last byte removes the NUL; SetText and DecodeMessage both give a Text value at
    // least that one byte.
    value.assign(reinterpret_cast<const char*>(f->value.Data()), f->value.Size() - 1);
    return true;
}
